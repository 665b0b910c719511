// Start and end of each embedded font file (see builtin_font_data.cpp.in).
#pragma once

// Declares the two symbols that bracket one font's bytes. C linkage keeps the names free of C++
// mangling, so they must match the embedded symbols exactly. The arrays have no size here; a
// length comes only from the distance to the _end symbol.
#define VEL_EMBEDDED_FONT(name)                          \
    extern "C" const unsigned char vel_font_##name[];    \
    extern "C" const unsigned char vel_font_##name##_end[];

VEL_EMBEDDED_FONT(inter_regular)
VEL_EMBEDDED_FONT(inter_bold)
VEL_EMBEDDED_FONT(plus_jakarta_regular)
VEL_EMBEDDED_FONT(plus_jakarta_bold)
VEL_EMBEDDED_FONT(manrope_regular)
VEL_EMBEDDED_FONT(manrope_bold)
VEL_EMBEDDED_FONT(playfair_regular)
VEL_EMBEDDED_FONT(playfair_bold)
VEL_EMBEDDED_FONT(lora_regular)
VEL_EMBEDDED_FONT(lora_bold)
VEL_EMBEDDED_FONT(jetbrains_mono_regular)
VEL_EMBEDDED_FONT(jetbrains_mono_bold)
#undef VEL_EMBEDDED_FONT

namespace vel::fonts::embedded_fonts {
// Gives each symbol a short name inside the namespace. A font added to the list above needs a line
// here too before bundled_fonts can name it this way.
#define VEL_FONT_ALIAS(name)                                   \
    inline const unsigned char* const name = vel_font_##name;  \
    inline const unsigned char* const name##_end = vel_font_##name##_end;
VEL_FONT_ALIAS(inter_regular)
VEL_FONT_ALIAS(inter_bold)
VEL_FONT_ALIAS(plus_jakarta_regular)
VEL_FONT_ALIAS(plus_jakarta_bold)
VEL_FONT_ALIAS(manrope_regular)
VEL_FONT_ALIAS(manrope_bold)
VEL_FONT_ALIAS(playfair_regular)
VEL_FONT_ALIAS(playfair_bold)
VEL_FONT_ALIAS(lora_regular)
VEL_FONT_ALIAS(lora_bold)
VEL_FONT_ALIAS(jetbrains_mono_regular)
VEL_FONT_ALIAS(jetbrains_mono_bold)
#undef VEL_FONT_ALIAS
}  // namespace vel::fonts::embedded_fonts
