#include "host_export/export_single.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "codec/decode.h"
#include "codec/encode.h"
#include "codec/format.h"
#include "codec/image.h"
#include "codec/output_size.h"
#include "codec/resample.h"
#include "common/number_format.h"
#include "common/numeric.h"
#include "crop/crop.h"
#include "host_export/output_naming.h"
#include "imaging/cache_paths.h"
#include "io/read_capped_file.h"
#include "logos/decode_logo.h"
#include "metadata/jpeg_with_metadata.h"
#include "metadata/preserved_metadata.h"
#include "metadata/xmp_amend.h"
#include "overlay/render_overlays.h"
#include "raster/rgba_image.h"
#include "tone/apply_tone.h"

namespace vel::host_export {

ExportResult ExportResult::failure(std::string message) {
    ExportResult r;
    r.error = std::move(message);
    return r;
}

json::Ordered ExportResult::serialize() const {
    json::Ordered o = json::Ordered::object();
    o["success"] = success;
    o["output_path"] = output_path;
    o["error"] = error ? json::Ordered(*error) : json::Ordered(nullptr);
    o["warnings"] = warnings;
    const auto& d = warning_details;
    if (!d.fonts.empty() || !d.parts.empty() || !d.chars.empty()) o["warning_details"] = d.serialize();
    return o;
}

namespace {

std::string load_failure(std::string_view why) { return fmt::format("Failed to load image: {}", why); }
std::string save_failure(std::string_view why) { return fmt::format("Failed to save: {}", why); }

bool has_alpha(codec::ColorType c) {
    return c == codec::ColorType::La8 || c == codec::ColorType::Rgba8 || c == codec::ColorType::La16 ||
           c == codec::ColorType::Rgba16;
}

// Writes all bytes to a new or truncated file; a link planted at the output
// path is not followed.
Result<void> write_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return err(io::os_error_text(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            ::close(fd);
            return err(io::os_error_text(e));
        }
        done += std::size_t(n);
    }
    if (::close(fd) != 0) return err(io::os_error_text(errno));
    return {};
}

std::string number_text(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    return format_shortest(v);
}

}  // namespace

ExportResult export_single_image_with(const scene::ExportImageData& image, const scene::ExportProfile& profile,
                                      const scene::LabelStyleExport& style,
                                      const scene::AnchorStyleExport& anchor_style, const std::string& output_dir,
                                      double preview_width, const std::string& existing_files,
                                      const fonts::FontStore& fonts, const svg_overlay::FontContext& context) {
    if (auto ok = check_output_name(output_dir, image.output_filename); !ok) return ExportResult::failure(ok.error());

    // 1. Skip test, before anything is read.
    const std::string planned = join_path(output_dir, image.output_filename);
    if (existing_files == "skip" && path_exists(planned)) {
        ExportResult r;
        r.success = true;
        r.output_path = imaging::lossy_utf8(planned);
        r.error = kSkippedText;
        return r;
    }
    if (!std::isfinite(preview_width) || !(preview_width > 0))
        return ExportResult::failure(fmt::format("Invalid preview width: {}", number_text(preview_width)));

    // 2-4. The source is read once; metadata and decoder share the buffer.
    metadata::PreservedMetadata meta;
    codec::DecodedImage decoded;
    {
        auto bytes = io::read_regular_file(image.source_path, codec::kMemoryLimit);
        if (!bytes) return ExportResult::failure(load_failure(bytes.error()));
        if (!profile.is_png()) meta = metadata::extract_metadata(*bytes);
        auto format = codec::format_by_name(image.source_path);
        if (!format) return ExportResult::failure(load_failure(format.error()));
        if (!codec::has_decoder(*format))
            return ExportResult::failure(
                load_failure(fmt::format("The image format {} is not supported", codec::format_name(*format))));
        auto d = codec::decode_memory(*bytes, *format);
        if (!d) return ExportResult::failure(load_failure(d.error()));
        decoded = std::move(*d);
    }

    // 5. Coordinate space.
    std::uint32_t coord_w = image.coord_width.value_or(decoded.width);
    std::uint32_t coord_h = image.coord_height.value_or(decoded.height);

    // 6. Crop.
    scene::ExportImageData moved = image.clone();
    std::optional<codec::Image> working;  // 8-bit form once the pixels have been cut
    double preview = preview_width;
    if (image.crop) {
        const auto& crop = *image.crop;
        if (!crop.coords_only) {
            auto rgb = codec::to_rgb8(std::move(decoded));
            if (!rgb) return ExportResult::failure(load_failure(rgb.error()));
            auto cut = crop::bake_crop(*rgb, crop, image.source_crop, double(coord_w), double(coord_h));
            if (!cut) return ExportResult::failure(load_failure(cut.error()));
            working = std::move(*cut);
            decoded = {};
        }
        crop::crop_overlays(crop, moved.pois, moved.anchor, moved.block_marker, moved.free_texts);
        meta.xmp = metadata::amend_xmp_with_crop(std::move(meta.xmp), crop, double(coord_w), double(coord_h));
        coord_w = saturating_round<std::uint32_t>(crop.w);
        coord_h = saturating_round<std::uint32_t>(crop.h);
        if (image.coord_width) preview *= crop.w / double(*image.coord_width);
    }

    // 7. Output size, refused when degenerate or beyond the memory limit.
    const auto out = codec::calculate_output_size(coord_w, coord_h, profile);
    if (out.width == 0 || out.height == 0 || out.width == UINT32_MAX || out.height == UINT32_MAX)
        return ExportResult::failure(load_failure(fmt::format("Output size {}x{} is not usable", out.width, out.height)));
    if (auto ok = codec::check_allocation(out.width, out.height, 4); !ok)
        return ExportResult::failure(load_failure(ok.error()));
    const double ui = double(out.width) / preview;
    if (!std::isfinite(ui) || !(ui > 0))
        return ExportResult::failure(fmt::format("Invalid preview width: {}", number_text(preview)));

    // 8. Canvas.
    raster::RgbaImage canvas;
    if (profile.transparent) {
        canvas = raster::RgbaImage::blank(out.width, out.height);
        decoded = {};
        working.reset();
    } else {
        if (!working) {
            auto conv = has_alpha(decoded.color) ? codec::to_rgba8(std::move(decoded)) : codec::to_rgb8(std::move(decoded));
            if (!conv) return ExportResult::failure(load_failure(conv.error()));
            working = std::move(*conv);
            decoded = {};
        }
        if (working->width != out.width || working->height != out.height) {
            auto resized = codec::resize(*working, out.width, out.height, codec::Filter::Lanczos3);
            if (!resized) return ExportResult::failure(load_failure(resized.error()));
            working = std::move(*resized);
        }
        if (working->channels != 4) working = codec::rgb_to_rgba(*working);
        if (image.adjustments) tone::apply_tone_color_adjustments(*working, *image.adjustments);
        canvas.width = working->width;
        canvas.height = working->height;
        canvas.pixels = std::move(working->pixels);
        working.reset();
    }

    // 9. Overlays.
    const double sx = double(out.width) / double(coord_w);
    const double sy = double(out.height) / double(coord_h);
    const logos::LogoFileReader logo_reader = [](const std::string& path) { return logos::read_logo_file(path); };
    auto drawn = overlay::render_overlays(canvas, moved, style, anchor_style, fonts, sx, sy, ui, context,
                                          profile.transparent, logo_reader);
    if (auto* e = std::get_if<overlay::OverlayError>(&drawn)) {
        if (e->kind == overlay::OverlayError::Kind::Font)
            return ExportResult::failure(fmt::format("Failed to parse font for id '{}': {}", e->font_id, e->message));
        return ExportResult::failure(
            fmt::format("{}: boundary overlay failed to render: {}", image.output_filename, e->message));
    }
    auto warnings = std::get<overlay::OverlayWarnings>(std::move(drawn));

    // 10. Output path; the folder is made only now, after the pixel work.
    auto named = name_output(output_dir, existing_files, image.output_filename);
    if (auto* e = std::get_if<NamingError>(&named)) {
        return ExportResult::failure(e->folder ? fmt::format("Failed to create output directory: {}", e->message)
                                               : save_failure(e->message));
    }
    const NamedOutput target = std::get<NamedOutput>(std::move(named));
    // A reserved but never written name is given back.
    auto fail_save = [&](std::string_view why) {
        if (target.reserved) ::unlink(target.path.c_str());
        return ExportResult::failure(save_failure(why));
    };

    // 11-12. Rating, encoding and writing.
    std::vector<std::uint8_t> file_bytes;
    if (profile.is_png()) {
        auto format = codec::format_by_name(target.path);
        if (!format) return fail_save(format.error());
        codec::Image rgba{canvas.width, canvas.height, 4, std::move(canvas.pixels)};
        auto encoded = codec::encode_rgba(rgba, *format);
        if (!encoded) return fail_save(encoded.error());
        file_bytes = std::move(*encoded);
    } else {
        if (image.rating && (*image.rating != 0 || meta.xmp))
            meta.xmp = metadata::amend_xmp_with_rating(std::move(meta.xmp), *image.rating);
        codec::Image rgba{canvas.width, canvas.height, 4, std::move(canvas.pixels)};
        const codec::Image rgb = codec::rgba_to_rgb(rgba);
        rgba = {};
        auto encoded = codec::encode_jpeg(rgb.pixels, rgb.width, rgb.height, profile.quality);
        if (!encoded) return fail_save(encoded.error());
        file_bytes = metadata::jpeg_with_metadata(std::move(*encoded), meta, warnings.warnings);
    }
    if (auto ok = write_file(target.path, file_bytes); !ok) {
        // Whatever was written stays; only an untouched reservation is removed.
        return ExportResult::failure(save_failure(ok.error()));
    }

    ExportResult r;
    r.success = true;
    r.output_path = imaging::lossy_utf8(target.path);
    r.warnings = std::move(warnings.warnings);
    r.warning_details = std::move(warnings.details);
    return r;
}

}  // namespace vel::host_export
