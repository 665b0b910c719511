// The label faces compiled into the program: six families, regular and bold.
// The interface bundles the very same files (fonts/package.json pins them).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "fonts/shared_bytes.h"

namespace vel::fonts {

// Family class handed to the choice of substitute faces.
enum class FamilyKind : std::uint8_t { SansSerif = 0, Serif = 1, Monospace = 2 };

struct BundledFont {
    std::string_view id;      // "bundled:inter", ...
    std::string_view family;  // the family name inside the font files
    SharedBytes regular;      // weight class 400
    SharedBytes bold;         // weight class 700
    std::uint8_t kind;        // a FamilyKind value
};

// The built-in table in its fixed order; entry 0 (Inter) is the default font.
const std::array<BundledFont, 6>& bundled_fonts();

// Exact, case-sensitive lookup of a whole id; nullptr for anything else.
const BundledFont* bundled(std::string_view id);

inline constexpr std::string_view kDefaultFontId = "bundled:inter";

}  // namespace vel::fonts
