/*
 * Produces a reduced JPEG of a photo as base64, backed by a cache file whose name carries the
 * path, the size limit and the modification time. A stored proxy that passes a quick marker check
 * is returned at once. Otherwise the photo is decoded, shrunk if needed, encoded, stored and the
 * path's other proxies are deleted. Because the modification time is part of the name, a photo
 * with a new time misses the old entry and is rebuilt.
 */
#include "imaging/edit_proxy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "codec/decode.h"
#include "codec/encode.h"
#include "codec/resample.h"
#include "common/numeric.h"
#include "geometry/metadata/file_bytes.h"
#include "common/base64.h"
#include "imaging/cache_paths.h"
#include "imaging/image_reading.h"
#include "imaging/raw_convert.h"

namespace vel::imaging {

const json::RecordSpec<EditProxyParams>& EditProxyParams::record_spec() {
    using P = EditProxyParams;
    static const json::RecordSpec<P> spec("EditProxyParams", {
        json::required("image_path", &P::image_path),
        json::optional("max_dim", &P::max_dim),
    }, json::RecordOptions{.reject_duplicates = true});
    return spec;
}

// A request for 100 gives 256 and one for 5000 gives 3072.
std::uint32_t proxy_size(std::optional<std::uint32_t> max_dim) {
    return max_dim ? std::clamp<std::uint32_t>(*max_dim, 256, 3072) : 1536;
}

std::uint32_t djb2(std::string_view text) {
    std::uint32_t h = 5381;
    // The unsigned cast keeps bytes above 0x7F from being sign-extended where char is signed,
    // which would change the hash and so the file name. For "a" the result is 5381 * 33 + 97 =
    // 177670, printed in the name as 0002b606.
    for (char c : text) h = h * 33 + static_cast<unsigned char>(c);
    return h;
}

namespace {

std::string stem_of(const std::string& image_path) {
    const std::filesystem::path p(image_path);
    if (!p.has_filename() || p.filename() == "." || p.filename() == "..") return "image";
    return lossy_utf8(p.stem().native());
}

bool valid_proxy(const std::vector<std::uint8_t>& b) {
    // The size test comes first so that the indexes stay in range. The ends must be the JPEG start
    // and end markers; a file cut short normally lacks the closing FF D9.
    return b.size() > 1024 && b[0] == 0xFF && b[1] == 0xD8 && b[b.size() - 2] == 0xFF && b[b.size() - 1] == 0xD9;
}

// Proxies are rebuilt when missing, so every store failure is silent.
void store_proxy(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes) {
    std::string templ = (target.parent_path() / (target.stem().string() + ".XXXXXX.part")).string();
    // The 5 is the length of ".part", which mkstemps must leave alone. The temporary file sits in
    // the target's own folder so that the rename replaces the proxy in one step and readers never
    // see a half-written one.
    const int fd = ::mkstemps(templ.data(), 5);
    if (fd < 0) return;
    ::fchmod(fd, 0644);
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += std::size_t(n);
    }
    // A failed close counts as a failed write, so the temporary file is dropped rather than
    // renamed.
    if (::close(fd) != 0) ok = false;
    if (!ok || ::rename(templ.c_str(), target.c_str()) != 0) ::unlink(templ.c_str());
}

void remove_older_proxies(const std::filesystem::path& folder, const std::string& prefix, const std::string& keep) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) return;
        const std::string name = lossy_utf8(it->path().filename().native());
        // Proxies of the same path at other sizes go too, as do leftover ".part" files, since
        // their names begin with the same prefix.
        if (name.starts_with(prefix) && name != keep) ::unlink(it->path().c_str());
    }
}

}  // namespace

std::string proxy_family_prefix(const std::string& image_path) {
    return fmt::format("proxy-{}-{:08x}-", stem_of(image_path), djb2(image_path));
}

std::string proxy_file_name(const std::string& image_path, std::uint32_t size, std::uint64_t mtime) {
    return fmt::format("{}{}-{}.jpg", proxy_family_prefix(image_path), size, mtime);
}

Result<std::string> build_edit_proxy(const EditProxyParams& p) {
    const std::uint32_t S = proxy_size(p.max_dim);
    const auto folder = cache_folder();
    const std::string name = proxy_file_name(p.image_path, S, mtime_secs(p.image_path));
    const auto proxy_path = folder / name;

    if (auto stored = metadata::read_file_bytes(proxy_path.string())) {
        std::vector<std::uint8_t> bytes(stored->bytes().begin(), stored->bytes().end());
        if (valid_proxy(bytes)) return base64_encode(bytes);
        ::unlink(proxy_path.c_str());
    }

    std::string source = p.image_path;
    std::string lower = source;
    for (auto& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (lower.ends_with(".dng")) {
        // Only `source` changes here; the proxy's name was already formed from the original path.
        auto cached = dng_to_temp_jpeg(source);
        if (!cached) return err("DNG decode failed");
        source = *cached;
    }
    auto decoded = codec::decode_file(source);
    if (!decoded) return err(fmt::format("open failed: {}", decoded.error()));
    auto img = codec::to_rgb8(*decoded);
    if (!img) return err(fmt::format("open failed: {}", img.error()));
    decoded = codec::DecodedImage{};

    const double w = img->width, h = img->height;
    // The cap at 1.0 means a small photo is never enlarged. For 6000x4000 and a limit of 1536, s
    // is 0.256 and the result is 1536x1024.
    const double s = std::min(double(S) / std::max(w, h), 1.0);
    if (s != 1.0) {
        // Fit inside the rounded box, keeping the aspect ratio.
        const auto bw = saturating_round<std::uint32_t>(w * s);
        const auto bh = saturating_round<std::uint32_t>(h * s);
        const double ratio = std::min(double(bw) / w, double(bh) / h);
        // The lower bound of 1 keeps a very narrow photo from being given a zero side.
        std::uint32_t nw = std::max<std::uint32_t>(1, saturating_round<std::uint32_t>(w * ratio));
        std::uint32_t nh = std::max<std::uint32_t>(1, saturating_round<std::uint32_t>(h * ratio));
        nw = std::min(nw, std::max<std::uint32_t>(1, bw));
        nh = std::min(nh, std::max<std::uint32_t>(1, bh));
        auto resized = codec::resize(*img, nw, nh, codec::Filter::CatmullRom);
        if (!resized) return err(fmt::format("open failed: {}", resized.error()));
        img = std::move(resized);
    }
    auto jpeg = codec::encode_jpeg(img->pixels, img->width, img->height, 92);
    if (!jpeg) return err(fmt::format("jpeg encode failed: {}", jpeg.error()));

    store_proxy(proxy_path, *jpeg);
    remove_older_proxies(folder, proxy_family_prefix(p.image_path), name);
    // The answer comes from memory, so the caller gets the picture even when storing it failed.
    return base64_encode(*jpeg);
}

}  // namespace vel::imaging
