/*
 * Wraps the embedded font bytes in one constant table and looks entries up in it by id.
 */
#include "fonts/builtin_fonts.h"

#include "fonts/builtin_font_data.h"

namespace vel::fonts {

namespace {

// The end pointer is one past the last byte, so the difference is the length; both must belong to
// the same font.
SharedBytes face(const unsigned char* begin, const unsigned char* end) {
    return SharedBytes::from_static(std::span<const std::uint8_t>(begin, std::size_t(end - begin)));
}

}  // namespace

const std::array<BundledFont, 6>& bundled_fonts() {
    using namespace embedded_fonts;
    // Built on the first call, which the language makes thread-safe, and kept until the program
    // ends, so pointers from bundled() stay valid. The last number of each entry is its FamilyKind
    // as a plain integer: 0 sans-serif, 1 serif, 2 monospace.
    static const std::array<BundledFont, 6> table{{
        {"bundled:inter", "Inter", face(inter_regular, inter_regular_end), face(inter_bold, inter_bold_end), 0},
        {"bundled:plus-jakarta", "Plus Jakarta Sans", face(plus_jakarta_regular, plus_jakarta_regular_end),
         face(plus_jakarta_bold, plus_jakarta_bold_end), 0},
        {"bundled:manrope", "Manrope", face(manrope_regular, manrope_regular_end), face(manrope_bold, manrope_bold_end),
         0},
        {"bundled:playfair", "Playfair Display", face(playfair_regular, playfair_regular_end),
         face(playfair_bold, playfair_bold_end), 1},
        {"bundled:lora", "Lora", face(lora_regular, lora_regular_end), face(lora_bold, lora_bold_end), 1},
        {"bundled:jetbrains-mono", "JetBrains Mono", face(jetbrains_mono_regular, jetbrains_mono_regular_end),
         face(jetbrains_mono_bold, jetbrains_mono_bold_end), 2},
    }};
    return table;
}

const BundledFont* bundled(std::string_view id) {
    for (const BundledFont& f : bundled_fonts())
        if (f.id == id) return &f;
    return nullptr;
}

}  // namespace vel::fonts
