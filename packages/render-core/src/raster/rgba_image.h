// An 8-bit RGBA picture with straight alpha, rows top to bottom, 4 bytes per
// pixel in the order R, G, B, A. The canvas every overlay primitive draws on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vel::raster {

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4

    // Transparent black. The caller keeps sizes sane (decoders check their caps
    // before they get here).
    static RgbaImage blank(std::uint32_t w, std::uint32_t h) {
        RgbaImage img;
        img.width = w;
        img.height = h;
        img.pixels.assign(static_cast<std::size_t>(w) * h * 4, 0);
        return img;
    }

    bool empty() const { return width == 0 || height == 0; }

    std::uint8_t* at(std::uint32_t x, std::uint32_t y) {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
    const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
};

}  // namespace vel::raster
