// Reading font facts through FreeType, an independent parser.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

namespace vel::test {

struct FontFacts {
    std::string family;
    std::uint16_t weight_class = 0;
    std::uint16_t units_per_em = 0;
    bool variable = false;
    bool has_stat = false;
    bool truetype_outlines = false;
};

// Opens the first face in the buffer and copies out what the tests compare, so nothing in the
// result points into FreeType or the buffer. Bytes that FreeType cannot open give nullopt.
inline std::optional<FontFacts> font_facts(std::span<const std::uint8_t> bytes) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib)) return std::nullopt;
    FT_Face face = nullptr;
    std::optional<FontFacts> out;
    if (FT_New_Memory_Face(lib, bytes.data(), FT_Long(bytes.size()), 0, &face) == 0) {
        FontFacts f;
        f.family = face->family_name ? face->family_name : "";
        f.units_per_em = face->units_per_EM;
        f.variable = FT_HAS_MULTIPLE_MASTERS(face);
        // A font without this table gives a null pointer, and the weight stays 0.
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) f.weight_class = os2->usWeightClass;
        FT_ULong len = 0;
        // With no buffer and a length of 0, FreeType just reports the table's size, and returns an
        // error if it is absent; an empty table counts as absent too.
        f.has_stat = FT_Load_Sfnt_Table(face, FT_MAKE_TAG('S', 'T', 'A', 'T'), 0, nullptr, &len) == 0 && len > 0;
        len = 0;
        f.truetype_outlines = FT_Load_Sfnt_Table(face, FT_MAKE_TAG('g', 'l', 'y', 'f'), 0, nullptr, &len) == 0 && len > 0;
        out = f;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return out;
}

}  // namespace vel::test
