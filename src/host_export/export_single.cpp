#include "host_export/export_single.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "codec/encode.h"
#include "codec/format.h"
#include "codec/image.h"
#include "codec/output_size.h"
#include "common/number_format.h"
#include "common/numeric.h"
#include "crop/crop.h"
#include "host_export/export_pixels.h"
#include "host_export/output_naming.h"
#include "imaging/cache_paths.h"
#include "io/read_capped_file.h"
#include "logos/decode_logo.h"
#include "metadata/jpeg_with_metadata.h"
#include "metadata/preserved_metadata.h"
#include "metadata/xmp_amend.h"
#include "overlay/render_overlays.h"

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

std::string number_text(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    return format_shortest(v);
}

struct OutputPlan {
    std::uint32_t coord_w = 0, coord_h = 0;  // the coordinate size after the crop
    codec::OutputSize out;
    double ui = 0;  // interface scale
};

// The size of the exported area in the picture's own pixels, the base of the
// output size ("Original" gives it, "Don't enlarge" keeps below it). Places
// and crops are in the coordinate space, which a picture need not fill at its
// scale: a resized copy keeps the EXIF size of its original, a developed DNG
// is the default crop of its full size. The pixels cover the source crop when
// there is one, else a crop that only moves coordinates, else the whole space.
codec::OutputSize picture_pixels(const scene::ExportImageData& image, std::uint32_t space_w, std::uint32_t space_h,
                                 std::uint32_t pixels_w, std::uint32_t pixels_h) {
    double cover_w = space_w, cover_h = space_h;
    if (image.source_crop) {
        cover_w = image.source_crop->w, cover_h = image.source_crop->h;
    } else if (image.crop && image.crop->coords_only) {
        cover_w = image.crop->w, cover_h = image.crop->h;
    }
    const double area_w = image.crop ? image.crop->w : double(space_w);
    const double area_h = image.crop ? image.crop->h : double(space_h);
    auto side = [](double area, double cover, std::uint32_t pixels) {
        const double v = area * (double(pixels) / cover);
        return std::isfinite(v) ? std::max<std::uint32_t>(1, saturating_round<std::uint32_t>(v)) : pixels;
    };
    return {side(area_w, cover_w, pixels_w), side(area_h, cover_h, pixels_h)};
}

// Steps 6.4 to 7: the crop's coordinate size, the output size and the
// interface scale, refused when degenerate or beyond the memory limit.
// Answers the photo's failure message: an output that cannot be made is a
// save failure, whatever the source.
Result<OutputPlan> plan_output(const scene::ExportImageData& image, const scene::ExportProfile& profile,
                               std::uint32_t space_w, std::uint32_t space_h, std::uint32_t pixels_w,
                               std::uint32_t pixels_h, double preview_width) {
    OutputPlan p;
    p.coord_w = space_w;
    p.coord_h = space_h;
    double preview = preview_width;
    if (image.crop) {
        p.coord_w = saturating_round<std::uint32_t>(image.crop->w);
        p.coord_h = saturating_round<std::uint32_t>(image.crop->h);
        if (image.coord_width) preview *= image.crop->w / double(*image.coord_width);
    }
    const auto base = picture_pixels(image, space_w, space_h, pixels_w, pixels_h);
    p.out = codec::calculate_output_size(base.width, base.height, profile);
    const auto& out = p.out;
    if (out.width == 0 || out.height == 0 || out.width == UINT32_MAX || out.height == UINT32_MAX)
        return err(save_failure(fmt::format("Output size {}x{} is not usable", out.width, out.height)));
    if (auto ok = codec::check_allocation(out.width, out.height, 4); !ok) return err(save_failure(ok.error()));
    p.ui = double(out.width) / preview;
    if (!std::isfinite(p.ui) || !(p.ui > 0))
        return err(fmt::format("Invalid preview width: {}", number_text(preview)));
    return p;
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
    if (image.block_marker && image.block_marker->points.size() > scene::kMaxBoundaryPoints)
        return ExportResult::failure(fmt::format("{}: the boundary has {} points, more than the {} a boundary may have",
                                                 image.output_filename, image.block_marker->points.size(),
                                                 scene::kMaxBoundaryPoints));

    // 2-4. The source is read once; metadata and decoder share the buffer. A
    // JPEG is opened with its header only here; its rows may wait for step 8.
    metadata::PreservedMetadata meta;
    auto bytes = io::read_regular_file(image.source_path, codec::kMemoryLimit);
    if (!bytes) return ExportResult::failure(load_failure(bytes.error()));
    if (!profile.is_png()) meta = metadata::extract_metadata(*bytes);
    auto opened = SourcePixels::open(*bytes, image.source_path);
    if (!opened) return ExportResult::failure(load_failure(opened.error()));
    SourcePixels source = std::move(*opened);

    // 5. Coordinate space. Steps 6 and 7 need only sizes, so the output size
    // is known before any row is decoded; its failures are reported in step
    // order below.
    const std::uint32_t space_w = image.coord_width.value_or(source.width());
    const std::uint32_t space_h = image.coord_height.value_or(source.height());
    const auto geometry = plan_output(image, profile, space_w, space_h, source.width(), source.height(), preview_width);
    const scene::ExportCrop* baked = image.crop && !image.crop->coords_only ? &*image.crop : nullptr;

    // A decoding error comes before every later failure, so the pixels are
    // decoded now, unless a plain resize is to take them row by row.
    const bool streamed =
        geometry && !baked && !profile.transparent && source.streams_to(geometry->out.width, geometry->out.height);
    if (!streamed) {
        if (auto ok = source.load(); !ok) return ExportResult::failure(load_failure(ok.error()));
        std::vector<std::uint8_t>().swap(*bytes);  // the decoder is done with them
    }

    // 6. Crop. The pixels are cut while the canvas is made, but a cut beyond
    // the memory limit fails here, before the output size is looked at.
    scene::ExportImageData moved = image.clone();
    if (baked) {
        if (auto ok = source.load_rgb(); !ok) return ExportResult::failure(load_failure(ok.error()));
        const auto [w, h] = crop::baked_size(source.width(), source.height(), *baked, double(space_w),
                                             double(space_h));
        if (auto ok = codec::check_allocation(w, h, 3); !ok) return ExportResult::failure(load_failure(ok.error()));
    }
    if (image.crop) {
        const auto& crop = *image.crop;
        crop::crop_overlays(crop, moved.pois, moved.anchor, moved.block_marker, moved.free_texts);
        meta.xmp = metadata::amend_xmp_with_crop(std::move(meta.xmp), crop, double(space_w), double(space_h));
    }

    // 7. Output size.
    if (!geometry) return ExportResult::failure(geometry.error());
    const auto out = geometry->out;
    const std::uint32_t coord_w = geometry->coord_w, coord_h = geometry->coord_h;
    const double ui = geometry->ui;

    // 8. Canvas.
    codec::Image canvas;
    if (profile.transparent) {
        canvas = codec::Image::blank(out.width, out.height);
        source = {};
    } else {
        CanvasSpec spec;
        spec.crop = baked;
        spec.source_crop = image.source_crop;
        spec.coord_width = double(space_w);
        spec.coord_height = double(space_h);
        spec.width = out.width;
        spec.height = out.height;
        if (image.adjustments) spec.adjustments = &*image.adjustments;
        auto made = render_canvas(source, spec);
        if (!made) return ExportResult::failure(load_failure(made.error()));
        canvas = std::move(*made);
    }
    std::vector<std::uint8_t>().swap(*bytes);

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

    // 10. The folder is made only now, after the pixel work.
    if (auto made = make_output_folder(output_dir); !made)
        return ExportResult::failure(fmt::format("Failed to create output directory: {}", made.error()));

    // 11-12. Rating and encoding; the output's format comes from its name.
    std::vector<std::uint8_t> file_bytes;
    if (profile.is_png()) {
        auto format = codec::format_by_name(image.output_filename);
        if (!format) return ExportResult::failure(save_failure(format.error()));
        auto encoded = codec::encode_rgba(canvas, *format);
        if (!encoded) return ExportResult::failure(save_failure(encoded.error()));
        file_bytes = std::move(*encoded);
    } else {
        if (image.rating && (*image.rating != 0 || meta.xmp))
            meta.xmp = metadata::amend_xmp_with_rating(std::move(meta.xmp), *image.rating);
        auto encoded = encode_canvas_jpeg(std::move(canvas), profile.quality);
        if (!encoded) return ExportResult::failure(save_failure(encoded.error()));
        file_bytes = metadata::jpeg_with_metadata(std::move(*encoded), meta, warnings.warnings);
    }
    // Written whole under a temporary name and then named: a failure or a
    // crash never leaves a partial file under the output's name, and an
    // earlier file there stays whole until the new one is complete.
    auto placed = place_output(output_dir, existing_files, image.output_filename, file_bytes);
    if (!placed) return ExportResult::failure(save_failure(placed.error()));

    ExportResult r;
    r.success = true;
    r.output_path = imaging::lossy_utf8(*placed);
    r.warnings = std::move(warnings.warnings);
    r.warning_details = std::move(warnings.details);
    return r;
}

}  // namespace vel::host_export
