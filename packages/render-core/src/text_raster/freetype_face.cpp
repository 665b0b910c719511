/*
 * Starts FreeType lazily per thread and converts a text's axis values into the full coordinate
 * list a variable face takes.
 */
#include "text_raster/freetype_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H

#include <algorithm>
#include <cmath>
#include <vector>

namespace vel::text_raster {
namespace {

struct Library {
    FT_Library lib = nullptr;
    Library() {
        if (FT_Init_FreeType(&lib)) lib = nullptr;
    }
    ~Library() {
        if (lib) FT_Done_FreeType(lib);
    }
};

}  // namespace

FT_Library freetype_library() {
    // Built on a thread's first call and destroyed when that thread exits, so its faces must be
    // closed before then.
    thread_local Library l;
    return l.lib;
}

void set_variation_axes(FT_Face face, std::span<const fonts::AxisValue> axes) {
    FT_MM_Var* mm = nullptr;
    if (axes.empty() || !FT_HAS_MULTIPLE_MASTERS(face) || FT_Get_MM_Var(face, &mm)) return;
    std::vector<FT_Fixed> coords(mm->num_axis);
    for (FT_UInt i = 0; i < mm->num_axis; ++i) {
        coords[i] = mm->axis[i].def;
        // Values become 16.16 fixed point, so 650.5 gives 42631168; if a tag repeats, the last
        // entry wins.
        for (const auto& a : axes)
            if (FT_ULong(a.tag) == mm->axis[i].tag)
                coords[i] = std::clamp(FT_Fixed(std::lround(double(a.value) * 65536.0)), mm->axis[i].minimum,
                                       mm->axis[i].maximum);
    }
    FT_Set_Var_Design_Coordinates(face, mm->num_axis, coords.data());
    // Frees through the calling thread's library, so the face must come from it too.
    FT_Done_MM_Var(freetype_library(), mm);
}

}  // namespace vel::text_raster
