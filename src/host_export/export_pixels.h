// The pixel steps of one exported photo: the decoded source, the baked crop,
// the resize to the output size, RGBA and tone, and the JPEG encode of the
// canvas. The export and its benchmark both run these.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "codec/image.h"
#include "codec/jpeg_rows.h"
#include "common/result.h"
#include "scene/image_records.h"
#include "tone/tone_adjustments.h"

namespace vel::host_export {

// What the canvas is made of, besides the source.
struct CanvasSpec {
    // A crop cut out of the pixels (none when only coordinates move), in the
    // coordinate space coord_width × coord_height.
    const scene::ExportCrop* crop = nullptr;
    std::optional<scene::ExportCrop> source_crop;
    double coord_width = 0, coord_height = 0;
    uint32_t width = 0, height = 0;  // the output size
    const tone::ToneColorAdjustments* adjustments = nullptr;
};

// A photo's source pixels. A JPEG starts with only its header read, so that a
// plain resize can decode it row by row straight into the resampler; every
// other use decodes it whole first, with the same bytes and errors.
class SourcePixels {
public:
    // The decoder is picked by `path`'s extension; the contents are never
    // sniffed. `bytes` must outlive the object.
    static Result<SourcePixels> open(std::span<const uint8_t> bytes, std::string_view path);

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }

    // Whether a canvas without a crop, of width × height, is made from rows
    // as they are decoded, never holding the whole picture.
    bool streams_to(uint32_t width, uint32_t height) const;

    // Decodes the whole picture now; nothing when done already. Decoding
    // errors come out here.
    Result<void> load();
    // The whole picture in 8-bit RGB, ready for cutting a crop.
    Result<void> load_rgb();

private:
    friend Result<codec::Image> render_canvas(SourcePixels& source, const CanvasSpec& spec);
    Result<codec::Image> streamed_resize(uint32_t width, uint32_t height);

    uint32_t width_ = 0, height_ = 0;
    std::optional<codec::JpegRows> rows_;  // an open JPEG, not decoded yet
    codec::DecodedImage decoded_;          // the picture as decoded
    std::optional<codec::Image> working_;  // its 8-bit form once converted
};

// The RGBA canvas: crop, Lanczos-3 resize to exactly width × height unless
// the picture measures that already, alpha, tone. Takes the source's pixels.
// Errors are load errors.
Result<codec::Image> render_canvas(SourcePixels& source, const CanvasSpec& spec);

// The canvas's alpha dropped without compositing, encoded as baseline JPEG.
Result<std::vector<uint8_t>> encode_canvas_jpeg(codec::Image&& canvas, uint8_t quality);

}  // namespace vel::host_export
