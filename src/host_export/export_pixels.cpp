#include "host_export/export_pixels.h"

#include "codec/decode.h"
#include "codec/encode.h"
#include "codec/format.h"
#include "codec/resample.h"
#include "crop/crop.h"
#include "tone/apply_tone.h"

namespace vel::host_export {

namespace {

bool has_alpha(codec::ColorType c) {
    return c == codec::ColorType::La8 || c == codec::ColorType::Rgba8 || c == codec::ColorType::La16 ||
           c == codec::ColorType::Rgba16;
}

}  // namespace

Result<SourcePixels> SourcePixels::open(std::span<const uint8_t> bytes, std::string_view path) {
    VEL_TRY(codec::ImageFormat format, codec::decodable_format(path));
    SourcePixels s;
    if (format == codec::ImageFormat::Jpeg) {
        VEL_TRY(codec::JpegRows rows, codec::JpegRows::open(bytes));
        s.width_ = rows.width();
        s.height_ = rows.height();
        s.rows_ = std::move(rows);
        return s;
    }
    VEL_TRY(s.decoded_, codec::decode_memory(bytes, format));
    s.width_ = s.decoded_.width;
    s.height_ = s.decoded_.height;
    return s;
}

bool SourcePixels::streams_to(uint32_t width, uint32_t height) const {
    // Grey is widened to RGB first in the whole path, which may be beyond the
    // limit; that picture takes the whole path and fails there.
    return rows_ && (width != width_ || height != height_) && codec::check_allocation(width_, height_, 3).ok();
}

Result<void> SourcePixels::load() {
    if (!rows_) return {};
    auto all = rows_->read_all();
    rows_.reset();
    if (!all) return err(all.error());
    decoded_ = std::move(*all);
    return {};
}

Result<void> SourcePixels::load_rgb() {
    VEL_CHECK(load());
    if (working_ && working_->channels == 3) return {};
    VEL_TRY(working_, codec::to_rgb8(std::move(decoded_)));
    decoded_ = {};
    return {};
}

// Decoded rows go straight into the resampler, widened to RGB as the whole
// path's conversion does, so the bytes are the same.
Result<codec::Image> SourcePixels::streamed_resize(uint32_t width, uint32_t height) {
    codec::JpegRows& rows = *rows_;
    const bool grey = rows.components() == 1;
    std::vector<uint8_t> rgb(grey ? size_t(width_) * 3 : 0);
    auto row = [&](uint32_t y) -> const uint8_t* {
        while (rows.rows_read() < y)
            if (!rows.next_row()) return nullptr;
        const uint8_t* p = rows.next_row();
        if (!p || !grey) return p;
        for (uint32_t x = 0; x < width_; ++x) rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = p[x];
        return rgb.data();
    };
    auto resized = codec::resize_rows(width_, height_, 3, row, width, height, codec::Filter::Lanczos3);
    // A decoding failure stopped the resampler: its reason is the decoder's.
    if (!rows.error().empty()) return err(rows.error());
    if (!resized) return resized;
    // Rows the filter did not reach and the end of the file are checked as a
    // whole decode checks them.
    VEL_CHECK(rows.finish());
    rows_.reset();
    return resized;
}

Result<codec::Image> render_canvas(SourcePixels& source, const CanvasSpec& spec) {
    codec::Image canvas;
    if (spec.crop) {
        VEL_CHECK(source.load_rgb());
        const auto [crop_w, crop_h] = crop::baked_size(source.width_, source.height_, *spec.crop,
                                                       spec.coord_width, spec.coord_height);
        if (crop_w == spec.width && crop_h == spec.height) {
            VEL_TRY(canvas, crop::bake_crop(*source.working_, *spec.crop, spec.source_crop, spec.coord_width,
                                            spec.coord_height));
        } else {
            // Cut in bands as the resampler asks for them: the cropped picture
            // is never held whole.
            VEL_TRY(canvas, crop::bake_crop_resized(*source.working_, *spec.crop, spec.source_crop,
                                                    spec.coord_width, spec.coord_height, spec.width, spec.height,
                                                    codec::Filter::Lanczos3));
        }
        source.working_.reset();
    } else if (source.streams_to(spec.width, spec.height)) {
        VEL_TRY(canvas, source.streamed_resize(spec.width, spec.height));
    } else {
        VEL_CHECK(source.load());
        if (!source.working_) {
            auto& d = source.decoded_;
            VEL_TRY(source.working_, has_alpha(d.color) ? codec::to_rgba8(std::move(d)) : codec::to_rgb8(std::move(d)));
            d = {};
        }
        canvas = std::move(*source.working_);
        source.working_.reset();
        if (canvas.width != spec.width || canvas.height != spec.height) {
            VEL_TRY(canvas, codec::resize(canvas, spec.width, spec.height, codec::Filter::Lanczos3));
        }
    }
    if (canvas.channels != 4) canvas = codec::rgb_to_rgba(canvas);
    if (spec.adjustments) tone::apply_tone_color_adjustments(canvas, *spec.adjustments);
    return canvas;
}

Result<std::vector<uint8_t>> encode_canvas_jpeg(codec::Image&& canvas, uint8_t quality) {
    const codec::Image rgb = codec::rgba_to_rgb(canvas);
    canvas = {};
    return codec::encode_jpeg(rgb.pixels, rgb.width, rgb.height, quality);
}

}  // namespace vel::host_export
