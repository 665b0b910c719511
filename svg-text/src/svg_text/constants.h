// Constants shared by the text layout and the glyph flattening.
#pragma once

namespace vel::svg_text {

inline constexpr double kPi = 3.14159265358979323846;

// Namespaces of the SVG documents made for glyphs.
inline constexpr const char* kSvgNs = "http://www.w3.org/2000/svg";
inline constexpr const char* kXlinkNs = "http://www.w3.org/1999/xlink";

}  // namespace vel::svg_text
