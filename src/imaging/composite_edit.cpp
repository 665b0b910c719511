/*
 * Takes an edited JPEG, given as base64 text or as a file, and turns it into a finished JPEG
 * fitted to the original photo. The command handler parses the parameters and passes them to
 * composite_edit, which runs in one straight line: decode the original, settle the output path,
 * decode the edit, compare shapes, composite, encode, copy metadata, write. A failing step returns
 * its error at once, so the output file is touched last, although the output folder may already
 * exist by then. The path reported back is the one that was written.
 */
#include "imaging/composite_edit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "codec/decode.h"
#include "codec/encode.h"
#include "common/number_format.h"
#include "common/os_error.h"
#include "geometry/metadata/file_bytes.h"
#include "common/base64.h"
#include "imaging/cache_paths.h"
#include "imaging/compositing.h"
#include "imaging/raw_convert.h"
#include "io/read_capped_file.h"
#include "io/replace_file.h"
#include "metadata/preserved_metadata.h"
#include "workspace/dir_listing.h"

namespace vel::imaging {

const json::RecordSpec<CompositeEditParams>& CompositeEditParams::record_spec() {
    using P = CompositeEditParams;
    // Built once, on first use, and shared afterwards. Only original_path is required here; that
    // one of the two edit fields is present is checked in composite_edit.
    static const json::RecordSpec<P> spec("CompositeEditParams", {
        json::required("original_path", &P::original_path),
        json::optional("edit_jpeg_base64", &P::edit_jpeg_base64),
        json::optional("edit_jpeg_path", &P::edit_jpeg_path),
        json::optional("output_path", &P::output_path),
        json::optional("action", &P::action),
        json::optional("blur_frac", &P::blur_frac),
        json::optional("detail_gain", &P::detail_gain),
        json::optional("replace_mask", &P::replace_mask),
        json::optional("direct", &P::direct),
    }, json::RecordOptions{.reject_duplicates = true});
    return spec;
}

namespace {

// The JSON number whose shortest form is the float's own shortest form, so
// the answer reads "3.2", not "3.200000047683716".
double f32_number(float v) { return std::strtod(format_shortest(v).c_str(), nullptr); }

bool is_dng(const std::string& path) {
    // Only ASCII letters are folded, so the result does not depend on the locale: "A.DNG" and
    // "a.dng" both match.
    std::string lower = path;
    for (auto& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return lower.ends_with(".dng");
}

// The action word becomes part of a file name: nothing that could leave the
// folder or cut the name short.
bool safe_action(const std::string& a) {
    // The explicit length 3 keeps the NUL in the searched set, which a view made from the bare
    // literal would drop. An empty action passes and gives a name such as "edit-a--5.jpg".
    return a != "." && a != ".." && a.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

std::uint64_t now_nanos() {
    const auto d = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    // A clock set before 1970 gives 0 here, where the cast alone would wrap to a huge number.
    return ns > 0 ? std::uint64_t(ns) : 0;
}

Result<std::vector<std::uint8_t>> read_edit_file(const std::string& path) {
    VEL_TRY(const int fd, io::open_regular_file(path));
    // On success the stream owns the descriptor and fclose closes it; on failure it still has to
    // be closed here, after errno is saved, because close may change it.
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        const int e = errno;
        ::close(fd);
        return err(os_error_text(e));
    }
    auto bytes = codec::read_stream(f, codec::kMemoryLimit);
    std::fclose(f);
    return bytes;
}

// Written beside the path and renamed over it once complete: a failed write
// leaves whatever was there, and a FIFO or device at the path is refused at
// once.
Result<void> write_output(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    return io::replace_file(path.string(), bytes);
}

// Metadata is a best effort: an unreadable source or a failed injection returns the JPEG as it
// came, so neither fails the edit.
std::vector<std::uint8_t> with_source_metadata(std::vector<std::uint8_t> jpeg, const std::string& source) {
    const auto src = metadata::read_file_bytes(source);
    if (!src) return jpeg;
    const auto meta = metadata::extract_metadata(src->bytes());
    auto injected = metadata::inject_metadata(jpeg, meta);
    if (!injected) {
        std::fprintf(stderr, "Warning: composite_edit: metadata inject failed: %s\n", injected.error().c_str());
        return jpeg;
    }
    return std::move(*injected);
}

}  // namespace

json::Ordered CompositeEditResult::to_json() const {
    json::Ordered o = json::Ordered::object();
    o["width"] = width;
    o["height"] = height;
    o["mask_frac"] = mask_frac;
    o["align_shift_px"] = f32_number(align_shift_px);
    o["cache_path"] = cache_path;
    return o;
}

std::string composite_file_name(const std::string& original_path, const std::string& action, std::uint64_t stamp) {
    const std::filesystem::path p(original_path);
    std::string stem = "image";
    if (p.has_filename() && p.filename() != "." && p.filename() != "..") {
        const std::string s = p.stem().native();
        // A stem that the lossy conversion changes held invalid bytes, so "image" stays in its
        // place.
        if (!s.empty() && lossy_utf8(s) == s) stem = s;
    }
    return fmt::format("edit-{}-{}-{}.jpg", stem, action, stamp);
}

std::filesystem::path composite_folder(const std::string& original_path) {
    const auto parent = std::filesystem::path(original_path).parent_path();
    if (parent.empty()) return cache_folder();
    const auto folder = parent / ".velmorant";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder, ec)) return cache_folder();
    return folder;
}

Result<CompositeEditResult> composite_edit(const CompositeEditParams& p) {
    const std::string action = p.action.value_or("edit");
    // Checked before any file work, and even when output_path leaves the action word unused.
    if (!safe_action(action)) return err(fmt::format("bad action: {}", action));

    // For a DNG this becomes the converted JPEG, which then serves for both decoding and metadata;
    // original_path itself still decides where a generated output goes.
    std::string source = p.original_path;
    if (is_dng(source)) {
        auto cached = dng_to_temp_jpeg(source);
        if (!cached) return err("DNG decode failed");
        source = *cached;
    }
    codec::Image original;
    {
        auto decoded = codec::decode_file(source);
        if (!decoded) return err(fmt::format("open failed: {}", decoded.error()));
        auto rgb = codec::to_rgb8(std::move(*decoded));
        if (!rgb) return err(fmt::format("open failed: {}", rgb.error()));
        original = std::move(*rgb);
    }

    // The folder is made before the edit is looked at, as the interface
    // expects to find it after any attempt.
    std::filesystem::path out_path;
    std::string out_text;
    if (p.output_path) {
        out_path = *p.output_path;
        out_text = *p.output_path;
    } else {
        out_path = composite_folder(p.original_path) / composite_file_name(p.original_path, action, now_nanos());
        out_text = path_text(out_path);
    }

    std::vector<std::uint8_t> edit_bytes;
    // Base64 wins when both fields are set, and a bad one is an error instead of a reason to try
    // the path.
    if (p.edit_jpeg_base64) {
        auto bytes = base64_decode_strict(*p.edit_jpeg_base64);
        if (!bytes) return err(fmt::format("bad base64: {}", bytes.error()));
        edit_bytes = std::move(*bytes);
    } else if (p.edit_jpeg_path) {
        auto bytes = read_edit_file(*p.edit_jpeg_path);
        if (!bytes) return err(fmt::format("recovery read failed: {}", bytes.error()));
        edit_bytes = std::move(*bytes);
    } else {
        return err("edit_jpeg_base64 or edit_jpeg_path required");
    }

    codec::Image edit;
    {
        // The service's bytes get the same memory limit as any export source.
        auto decoded = codec::decode_bytes(edit_bytes);
        if (!decoded) return err(fmt::format("edit decode failed: {}", decoded.error()));
        edit_bytes = {};
        auto rgb = codec::to_rgb8(std::move(*decoded));
        if (!rgb) return err(fmt::format("edit decode failed: {}", rgb.error()));
        edit = std::move(*rgb);
    }

    const double ro = double(original.width) / double(original.height);
    const double re = double(edit.width) / double(edit.height);
    // The tolerance is 2 % of the original's ratio: for 3000 × 2000 (1.5) an edit from about 1.47
    // to 1.53 passes, while a square one is off by 0.333 and is refused.
    if (std::fabs(ro - re) / ro > 0.02)
        return err(fmt::format("provider changed aspect ratio ({:.3f} vs {:.3f}) — refusing to composite", re, ro));

    CompositeOutput out;
    // The direct path ignores the three tuning parameters and yields the edit's size; the other
    // path yields the original's size.
    if (p.direct.value_or(false)) {
        VEL_TRY(out, composite_direct(original, edit));
    } else {
        // Holds references to both images, so they may be cleared only after composite returns.
        const CompositeInputs in{original, edit, p.blur_frac.value_or(0.02), float(p.detail_gain.value_or(1.0)),
                                 p.replace_mask.value_or(true)};
        VEL_TRY(out, composite(in));
    }
    original = {};
    edit = {};

    auto jpeg = codec::encode_jpeg(out.image.pixels, out.image.width, out.image.height, 95);
    if (!jpeg) return err(fmt::format("jpeg encode failed: {}", jpeg.error()));
    const auto bytes = with_source_metadata(std::move(*jpeg), source);

    if (auto w = write_output(out_path, bytes); !w) return err(fmt::format("write failed: {}", w.error()));

    return CompositeEditResult{out.image.width, out.image.height, out.mask_frac, out.align_shift_px, out_text};
}

Result<json::Ordered> cmd_composite_edit(const commands::Args& a) {
    VEL_TRY(auto params, a.record<CompositeEditParams>("params"));
    // Only the original's path is mapped this way; edit_jpeg_path and output_path are used as
    // received.
    params.original_path = workspace::real_bytes_of(params.original_path);
    VEL_TRY(auto result, composite_edit(params));
    return result.to_json();
}

}  // namespace vel::imaging
