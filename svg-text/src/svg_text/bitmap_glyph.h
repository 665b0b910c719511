// PNG glyph images of the sbix and CBDT/CBLC tables.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "font_db/font_face.h"

namespace vel::svg_text {

// Larger PNG glyphs are refused: emoji strikes are at most a few hundred pixels.
inline constexpr std::uint32_t kMaxBitmapSide = 4096;

struct BitmapGlyph {
  std::vector<std::uint8_t> png;
  std::uint32_t width = 0;   // from the PNG header
  std::uint32_t height = 0;
  std::int16_t x = 0;  // left edge, pixels
  std::int16_t y = 0;  // bottom edge above the baseline, pixels
  std::uint16_t pixels_per_em = 0;
  // The glyph's outline box in font units, when it has an outline.
  std::optional<std::int16_t> x_min, y_min;
  bool from_sbix = false;
};

// The glyph's PNG from the strike with the most pixels per em: sbix when the
// face has one, else CBLC/CBDT. Nothing for other image formats, damaged
// tables, or PNGs whose header is unreadable or larger than kMaxBitmapSide.
std::optional<BitmapGlyph> read_bitmap_glyph(const fonts::FontFace& face, std::uint16_t glyph);

// Width and height from a PNG's IHDR chunk.
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_size(std::span<const std::uint8_t> png);

}  // namespace vel::svg_text
