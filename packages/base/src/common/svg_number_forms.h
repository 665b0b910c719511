// The number texts written into overlay documents and into the glyph documents
// of SVG text (both must spell a number the same way).
#pragma once

#include <cstdint>
#include <string>

namespace vel::svg_overlay {

// Shortest text that reads back as the same float, never with an exponent:
// "2", "0.35", "0.0000001", "-0", "NaN", "inf", "-inf".
std::string fmt_f32(float v);

// Plain decimal for unsigned sizes.
std::string fmt_u32(uint32_t v);

// Exactly two decimals, ties away from zero, "-0.00" written "0.00".
std::string fmt2(double v);

}  // namespace vel::svg_overlay
