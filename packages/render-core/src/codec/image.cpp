/*
 * Allocates pixel buffers and converts between decoded layouts and the 8-bit working form. A
 * decoded image that already has the wanted layout is copied or moved as it is; others go through
 * one template that expands grey, fills in alpha and narrows 16-bit samples. The template's output
 * comes from make_image, which tests the memory limit before allocating, and larger buffers
 * receive a huge-page hint before they are first written.
 */
#include "codec/image.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace vel::codec {

// Sample offsets in `convert` are computed from this count, so a new colour type needs a case here
// and, if it is 16-bit, in bytes_per_sample too.
int channel_count(ColorType c) {
    switch (c) {
        case ColorType::L8: case ColorType::L16: return 1;
        case ColorType::La8: case ColorType::La16: return 2;
        case ColorType::Rgb8: case ColorType::Rgb16: return 3;
        case ColorType::Rgba8: case ColorType::Rgba16: return 4;
    }
    return 0;
}

int bytes_per_sample(ColorType c) {
    switch (c) {
        case ColorType::L16: case ColorType::La16: case ColorType::Rgb16: case ColorType::Rgba16: return 2;
        default: return 1;
    }
}

const char* color_type_name(ColorType c) {
    switch (c) {
        case ColorType::L8: return "L8";
        case ColorType::La8: return "La8";
        case ColorType::Rgb8: return "Rgb8";
        case ColorType::Rgba8: return "Rgba8";
        case ColorType::L16: return "L16";
        case ColorType::La16: return "La16";
        case ColorType::Rgb16: return "Rgb16";
        case ColorType::Rgba16: return "Rgba16";
    }
    return "?";
}

// Dividing the limit instead of multiplying the factors avoids overflow. With a limit of
// 536,870,912, a 20,000 × 10,000 image has 200,000,000 pixels: at 2 bytes each it passes
// (268,435,456 allowed), at 3 it fails (178,956,970 allowed). A zero width or height passes as
// zero pixels.
Result<void> check_allocation(uint64_t width, uint64_t height, uint64_t bytes_per_pixel, uint64_t limit) {
    // Each factor is below 2^32 and bytes_per_pixel is small, so guard the product.
    if (width != 0 && height > limit / width) return err(kMemoryLimitText);
    const uint64_t pixels = width * height;
    if (bytes_per_pixel != 0 && pixels > limit / bytes_per_pixel) return err(kMemoryLimitText);
    return {};
}

void allocate_pixels(std::vector<uint8_t>& buf, size_t n) {
    constexpr size_t kHuge = size_t(2) << 20;
    // From 4 MiB up, at least one whole aligned 2 MiB range fits wherever the buffer starts. A
    // buffer that already has the capacity skips the hint and is only refilled.
    if (n >= 2 * kHuge && buf.capacity() < n) {
        // Dropping the old contents first means reserve has nothing to carry over.
        buf.clear();
        buf.shrink_to_fit();
        buf.reserve(n);  // allocated, not yet touched
        // The start is rounded up and the end down, so the hint covers only whole 2 MiB ranges
        // inside this allocation. A buffer of 8 MiB starting at 3 MiB is advised from 4 to 10 MiB.
        const uintptr_t begin = (reinterpret_cast<uintptr_t>(buf.data()) + kHuge - 1) & ~(kHuge - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(buf.data()) + n) & ~(kHuge - 1);
        // Only a hint: without transparent huge pages it does nothing.
        if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
    // Fits in the reserved capacity, so the buffer does not move. In the large case this is the
    // first write to the new pages, which is why it has to follow madvise.
    buf.assign(n, 0);
}

// The check comes first, which also keeps the size product below from overflowing.
Result<Image> make_image(uint32_t width, uint32_t height, uint32_t channels) {
    VEL_CHECK(check_allocation(width, height, channels));
    Image img;
    img.width = width;
    img.height = height;
    img.channels = channels;
    allocate_pixels(img.pixels, size_t(width) * height * channels);
    return img;
}

namespace {

// 16-bit sample to 8 bits, rounded.
inline uint8_t narrow16(uint16_t v) { return static_cast<uint8_t>((uint32_t(v) * 255 + 32767) / 65535); }

// Turns any decoded layout into OutCh interleaved 8-bit channels, 3 or 4. src.data must hold width
// × height pixels in the layout src.color names; that is not tested here.
template <int OutCh>
Result<Image> convert(const DecodedImage& src) {
    const int in_ch = channel_count(src.color);
    const bool wide = bytes_per_sample(src.color) == 2;
    VEL_TRY(Image out, make_image(src.width, src.height, OutCh));
    const size_t n = size_t(src.width) * src.height;
    uint8_t* d = out.pixels.data();
    const uint8_t* s8 = src.data.data();
    // `i` counts samples, not bytes, so 16-bit data is read at 2 * i; memcpy does this without
    // relying on alignment. narrow16 turns 32768 into (32768 × 255 + 32767) / 65535 = 128.
    auto sample = [&](size_t i) -> uint8_t {
        if (!wide) return s8[i];
        uint16_t v;
        std::memcpy(&v, s8 + 2 * i, 2);
        return narrow16(v);
    };
    for (size_t p = 0; p < n; ++p) {
        const size_t b = p * in_ch;
        uint8_t r, g, bl, a = 255;
        if (in_ch <= 2) {
            r = g = bl = sample(b);
            if (in_ch == 2) a = sample(b + 1);
        } else {
            r = sample(b);
            g = sample(b + 1);
            bl = sample(b + 2);
            if (in_ch == 4) a = sample(b + 3);
        }
        d[0] = r;
        d[1] = g;
        d[2] = bl;
        // Compiled in only for RGBA output; with three channels this write would land on the next
        // pixel and, at the last one, past the buffer.
        if constexpr (OutCh == 4) d[3] = a;
        d += OutCh;
    }
    return out;
}

}  // namespace

// The matching layout is copied and the source stays intact. Other layouts go through `convert`,
// which can fail with the memory limit error.
Result<Image> to_rgb8(const DecodedImage& img) {
    if (img.color == ColorType::Rgb8) {
        Image out;
        out.width = img.width;
        out.height = img.height;
        out.channels = 3;
        out.pixels = img.data;
        return out;
    }
    return convert<3>(img);
}

Result<Image> to_rgba8(const DecodedImage& img) {
    if (img.color == ColorType::Rgba8) {
        Image out;
        out.width = img.width;
        out.height = img.height;
        out.channels = 4;
        out.pixels = img.data;
        return out;
    }
    return convert<4>(img);
}

// Moving hands over the pixel buffer without a copy and leaves img.data empty. The cast selects
// the const overload for layouts that need converting. The braces fill Image by position, so its
// field order matters.
Result<Image> to_rgb8(DecodedImage&& img) {
    if (img.color != ColorType::Rgb8) return to_rgb8(static_cast<const DecodedImage&>(img));
    return Image{img.width, img.height, 3, std::move(img.data)};
}

Result<Image> to_rgba8(DecodedImage&& img) {
    if (img.color != ColorType::Rgba8) return to_rgba8(static_cast<const DecodedImage&>(img));
    return Image{img.width, img.height, 4, std::move(img.data)};
}

// Expects exactly 3 channels: the source pointer steps 3 bytes per pixel without consulting
// rgb.channels.
Image rgb_to_rgba(const Image& rgb) {
    Image out;
    out.width = rgb.width;
    out.height = rgb.height;
    out.channels = 4;
    const size_t n = size_t(rgb.width) * rgb.height;
    allocate_pixels(out.pixels, n * 4);
    const uint8_t* s = rgb.pixels.data();
    uint8_t* d = out.pixels.data();
    for (size_t i = 0; i < n; ++i, s += 3, d += 4) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = 255;
    }
    return out;
}

// Expects 4 channels. Colour is copied without regard to alpha, so a fully transparent red pixel
// (255, 0, 0, 0) comes out as solid red.
Image rgba_to_rgb(const Image& rgba) {
    Image out;
    out.width = rgba.width;
    out.height = rgba.height;
    out.channels = 3;
    const size_t n = size_t(rgba.width) * rgba.height;
    allocate_pixels(out.pixels, n * 3);
    const uint8_t* s = rgba.pixels.data();
    uint8_t* d = out.pixels.data();
    for (size_t i = 0; i < n; ++i, s += 4, d += 3) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
    }
    return out;
}

}  // namespace vel::codec
