// Packed colours and the style colour parsers.
//
// A packed colour is one RGBA pixel as it lies in memory read little-endian:
// red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vel::raster {

using PackedColour = std::uint32_t;

constexpr PackedColour pack_rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return PackedColour(r) | PackedColour(g) << 8 | PackedColour(b) << 16 | PackedColour(a) << 24;
}
constexpr std::uint8_t red_of(PackedColour c) { return std::uint8_t(c); }
constexpr std::uint8_t green_of(PackedColour c) { return std::uint8_t(c >> 8); }
constexpr std::uint8_t blue_of(PackedColour c) { return std::uint8_t(c >> 16); }
constexpr std::uint8_t alpha_of(PackedColour c) { return std::uint8_t(c >> 24); }
constexpr PackedColour with_alpha(PackedColour c, std::uint8_t a) {
    return (c & 0x00FFFFFFu) | PackedColour(a) << 24;
}

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The colour every drawing site uses when a style colour does not parse.
inline constexpr Rgb kFallbackColour{100, 108, 255};  // #646cff

// "#rgb", "#rgba", "#rrggbb", "#rrggbbaa" (the "#" optional, surrounding ASCII
// white space allowed); the alpha digits are ignored.
std::optional<Rgb> parse_hex_rgb(std::string_view text);

// The parsed colour (or the fallback) with alpha = clamp(opacity * 255), truncated.
PackedColour hex_to_rgba(std::string_view text, double opacity);

}  // namespace vel::raster
