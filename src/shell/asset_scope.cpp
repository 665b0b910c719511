/*
 * Decides whether an asset URL may be served and which file answers it. Folders are granted over
 * time into a mutex-guarded list, and a request is decoded, normalised and compared with that list
 * by path alone. Only then is the file system consulted, to follow links and confirm a regular
 * image file. The order matters, since each check relies on the form the previous step produced.
 */
#include "shell/asset_scope.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

#include "shell/config.h"
#include "workspace/dir_listing.h"

namespace vel::shell {
namespace {

// `type` is the type of the response, not of the file: TIFF is listed as PNG because it is
// converted before it is sent.
struct ImageType {
    std::string_view ext;
    std::string_view type;
};
constexpr std::array<ImageType, 8> kImageTypes{{
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"png", "image/png"},
    {"dng", "image/x-adobe-dng"},
    {"tif", "image/png"},
    {"tiff", "image/png"},
    {"webp", "image/webp"},
    {"gif", "image/gif"},
}};

// Ignores case, so "A.JPG" matches "jpg". Returns null for no extension or a lone dot; otherwise a
// pointer into the static table.
const ImageType* image_type(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    if (ext.size() < 2) return nullptr;
    ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& t : kImageTypes)
        if (t.ext == ext) return &t;
    return nullptr;
}

int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Decodes once: "%41" becomes "A" (4 * 16 + 1 = 65), while "%2541" becomes "%41". A plus sign
// stays as it is.
Result<std::string> percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Both digits must exist: "%4" at the end is an error.
        if (i + 2 >= s.size()) return err("malformed percent escape");
        const int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
        if (hi < 0 || lo < 0) return err("malformed percent escape");
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

void AssetScope::allow(const std::filesystem::path& dir, bool recursive) {
    auto normal = dir.lexically_normal();
    // "/a/b/" and "/a/x/.." (which normalises to "/a/") name the folder "/a".
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    std::lock_guard lk(mu_);
    grants_.push_back(Grant{std::move(normal), recursive});
}

Result<AssetFile> AssetScope::resolve(std::string_view url) const {
    if (!url.starts_with(kAssetPrefix)) return err("not an asset URL");
    std::string_view rest = url.substr(kAssetPrefix.size());
    // The query and fragment are cut before decoding, so an encoded %3F or %23 remains part of the
    // file name.
    rest = rest.substr(0, rest.find_first_of("?#"));
    VEL_TRY(std::string listed, percent_decode(rest));
    // The system calls below take C strings, which would end at the NUL and name a different file
    // from the one checked.
    if (listed.find('\0') != std::string::npos) return err("path contains NUL");
    // The page names a photo by its listed text; a name that is not UTF-8 is
    // found again by that text.
    const std::string decoded = workspace::real_bytes_of(listed);
    const std::filesystem::path path(decoded);
    if (!path.is_absolute()) return err("path is not absolute");
    // Must come before normalising, which would fold "/a/../b.png" into "/b.png" and hide the
    // segment.
    for (const auto& seg : path)
        if (seg == "..") return err("path contains \"..\"");
    const auto normal = path.lexically_normal();
    if (!normal.has_filename()) return err("path names a folder");
    const auto folder = normal.parent_path();
    {
        std::lock_guard lk(mu_);
        const bool granted = std::any_of(grants_.begin(), grants_.end(), [&](const Grant& g) {
            if (folder == g.dir) return true;
            if (!g.recursive) return false;
            // Compares whole path components. With "/a/b" granted, "/a/b/c" gives "c" and passes,
            // while "/a/bc" gives "../bc" and does not.
            const auto rel = folder.lexically_relative(g.dir);
            return !rel.empty() && *rel.begin() != "..";
        });
        if (!granted) return err("folder not in the asset scope");
    }
    if (!image_type(normal)) return err("not an image file");
    // With a null buffer realpath allocates the result, which is freed once copied.
    char* real = ::realpath(normal.c_str(), nullptr);
    if (!real) return err("file not found");
    std::filesystem::path target(real);
    std::free(real);
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return err("not a regular file");
    // A link may only lead to another image: never to an arbitrary file.
    const ImageType* t = image_type(target);
    if (!t) return err("link target is not an image file");
    // The type follows the link's target, not the requested name: a.png linking to b.jpg is sent
    // as image/jpeg.
    return AssetFile{target, std::string(t->type), t->ext == "tif" || t->ext == "tiff"};
}

}  // namespace vel::shell
