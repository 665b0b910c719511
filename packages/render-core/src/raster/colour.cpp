/*
 * Turns the hex colour strings of styles into bytes and packed pixels. Parsing gives either a
 * whole colour or nothing, and hex_to_rgba puts the fallback in place of nothing, so an unreadable
 * string still yields a drawable colour.
 */
#include "raster/colour.h"

#include <algorithm>

#include "common/numeric.h"

namespace vel::raster {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Vertical tab is deliberately not white space here.
bool is_trim_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace

std::optional<Rgb> parse_hex_rgb(std::string_view text) {
    while (!text.empty() && is_trim_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_trim_space(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    // One bad character rejects the whole string, so d() below never turns a -1 into a byte.
    for (char c : text)
        if (hex_digit(c) < 0) return std::nullopt;
    auto d = [&](std::size_t i) { return std::uint8_t(hex_digit(text[i])); };
    switch (text.size()) {
        case 3:
        case 4:
            // A single digit stands for itself doubled: 8 gives 8 * 17 = 136, the same as 88.
            return Rgb{std::uint8_t(d(0) * 17), std::uint8_t(d(1) * 17), std::uint8_t(d(2) * 17)};
        case 6:
        case 8:
            return Rgb{std::uint8_t(d(0) * 16 + d(1)), std::uint8_t(d(2) * 16 + d(3)),
                       std::uint8_t(d(4) * 16 + d(5))};
        default:
            return std::nullopt;
    }
}

PackedColour hex_to_rgba(std::string_view text, double opacity) {
    // clamp() passes NaN through; the truncation maps it to 0.
    const auto a = saturating_trunc<std::uint8_t>(std::clamp(opacity * 255.0, 0.0, 255.0));
    const Rgb c = parse_hex_rgb(text).value_or(kFallbackColour);
    // Alpha comes from opacity alone: 0.5 gives 127.5, which truncates to 127.
    return pack_rgba(c.r, c.g, c.b, a);
}

}  // namespace vel::raster
