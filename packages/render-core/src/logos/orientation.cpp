#include "logos/orientation.h"

#include <cstddef>

namespace vel::logos {

std::optional<std::uint16_t> exif_orientation(std::span<const std::uint8_t> t) {
    if (t.size() < 8) return std::nullopt;
    bool le;
    if (t[0] == 'I' && t[1] == 'I') le = true;
    else if (t[0] == 'M' && t[1] == 'M') le = false;
    else return std::nullopt;
    auto u16 = [&](std::size_t at) -> std::uint32_t {
        return le ? std::uint32_t(t[at]) | std::uint32_t(t[at + 1]) << 8
                  : std::uint32_t(t[at]) << 8 | std::uint32_t(t[at + 1]);
    };
    auto u32 = [&](std::size_t at) -> std::uint32_t {
        return le ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    };
    if (u16(2) != 42) return std::nullopt;
    const std::size_t ifd = u32(4);
    if (ifd > t.size() || t.size() - ifd < 2) return std::nullopt;
    const std::size_t count = u16(ifd);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t e = ifd + 2 + i * 12;
        if (e > t.size() || t.size() - e < 12) return std::nullopt;
        if (u16(e) != 0x0112) continue;
        const std::uint32_t type = u16(e + 2);
        std::uint32_t v;
        if (type == 3) v = u16(e + 8);        // SHORT, stored in the value field
        else if (type == 4) v = u32(e + 8);   // LONG, tolerated
        else return std::nullopt;
        if (v < 1 || v > 8) return std::nullopt;
        return std::uint16_t(v);
    }
    return std::nullopt;
}

raster::RgbaImage apply_orientation(raster::RgbaImage img, std::uint16_t orientation) {
    if (orientation < 2 || orientation > 8 || img.empty()) return img;
    const std::uint32_t w = img.width, h = img.height;
    const bool swaps = orientation >= 5;
    raster::RgbaImage out = raster::RgbaImage::blank(swaps ? h : w, swaps ? w : h);
    for (std::uint32_t y = 0; y < out.height; ++y)
        for (std::uint32_t x = 0; x < out.width; ++x) {
            std::uint32_t sx = 0, sy = 0;
            switch (orientation) {
                case 2: sx = w - 1 - x; sy = y; break;          // mirror left-right
                case 3: sx = w - 1 - x; sy = h - 1 - y; break;  // half turn
                case 4: sx = x; sy = h - 1 - y; break;          // mirror top-bottom
                case 5: sx = y; sy = x; break;                  // transpose
                case 6: sx = y; sy = h - 1 - x; break;          // quarter turn clockwise
                case 7: sx = w - 1 - y; sy = h - 1 - x; break;  // transverse
                case 8: sx = w - 1 - y; sy = x; break;          // quarter turn anticlockwise
            }
            const std::uint8_t* s = img.at(sx, sy);
            std::uint8_t* d = out.at(x, y);
            d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; d[3] = s[3];
        }
    return out;
}

}  // namespace vel::logos
