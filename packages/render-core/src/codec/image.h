// In-memory images of the pipeline.
//
// `DecodedImage` keeps the layout a decoder produced (grey, grey+alpha, RGB,
// RGBA at 8 or 16 bits); `Image` is the 8-bit interleaved working form (RGB for
// crop and resampling, RGBA for tone, logos and the canvas overlays draw on).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/result.h"

namespace vel::codec {

// Decoders and every full-size buffer of the pipeline stay under this.
inline constexpr uint64_t kMemoryLimit = 512ull * 1024 * 1024;
inline constexpr const char* kMemoryLimitText = "Memory limit exceeded";

enum class ColorType { L8, La8, Rgb8, Rgba8, L16, La16, Rgb16, Rgba16 };

int channel_count(ColorType c);
int bytes_per_sample(ColorType c);  // 1 or 2
const char* color_type_name(ColorType c);  // "Rgba8", ...

struct DecodedImage {
    uint32_t width = 0;
    uint32_t height = 0;
    ColorType color = ColorType::Rgb8;
    std::vector<uint8_t> data;  // rows top to bottom; 16-bit samples in native byte order
};

// Rows top to bottom, samples in the order R, G, B(, A). The drawing code
// (raster/, overlay/, logos/, label text, SVG rendering) takes RGBA only, with
// straight alpha.
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channels = 3;       // 3 = RGB, 4 = RGBA (1 and 2 allowed for tools)
    std::vector<uint8_t> pixels;  // width × height × channels bytes

    // All samples zero: transparent black in RGBA. The caller keeps sizes
    // sane (decoders and the export check their caps before they get here);
    // make_image is the checked form.
    static Image blank(uint32_t w, uint32_t h, uint32_t channels = 4) {
        Image img;
        img.width = w;
        img.height = h;
        img.channels = channels;
        img.pixels.assign(size_t(w) * h * channels, 0);
        return img;
    }

    bool empty() const { return width == 0 || height == 0; }

    size_t stride() const { return size_t(width) * channels; }
    uint8_t* row(uint32_t y) { return pixels.data() + size_t(y) * stride(); }
    const uint8_t* row(uint32_t y) const { return pixels.data() + size_t(y) * stride(); }
    uint8_t* at(uint32_t x, uint32_t y) { return row(y) + size_t(x) * channels; }
    const uint8_t* at(uint32_t x, uint32_t y) const { return row(y) + size_t(x) * channels; }
};

// Error unless width × height × bytes_per_pixel fits the memory limit.
Result<void> check_allocation(uint64_t width, uint64_t height, uint64_t bytes_per_pixel,
                              uint64_t limit = kMemoryLimit);

// Sizes `buf` to `n` zero bytes. Large buffers are first marked for huge
// pages: first-touch page faults otherwise cost as much as the pixel work.
void allocate_pixels(std::vector<uint8_t>& buf, size_t n);

// Allocates a zeroed image, refusing sizes beyond the memory limit.
Result<Image> make_image(uint32_t width, uint32_t height, uint32_t channels);

// Conversions to the working form. Grey is replicated, a missing alpha is
// opaque, an extra alpha is dropped without compositing, 16-bit samples are
// rounded to 8 bits.
Result<Image> to_rgb8(const DecodedImage& img);
Result<Image> to_rgba8(const DecodedImage& img);
// Same, taking the decoder's buffer over when it already has the layout.
Result<Image> to_rgb8(DecodedImage&& img);
Result<Image> to_rgba8(DecodedImage&& img);
Image rgb_to_rgba(const Image& rgb);  // alpha 255
Image rgba_to_rgb(const Image& rgba);  // alpha dropped

}  // namespace vel::codec
