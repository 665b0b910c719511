// What every FreeType user of the project shares: one library per thread and
// a variable face set to the axis values of a text.
#pragma once

#include <span>

#include "fonts/render_options.h"

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

namespace vel::text_raster {

// This thread's FreeType library (FT_Library objects are not thread-safe);
// null when FreeType cannot start.
FT_Library freetype_library();

// Sets a variable face to `axes` (each clamped to the axis' range; axes not
// named keep their defaults). Faces without variations are left as they are.
void set_variation_axes(FT_Face face, std::span<const fonts::AxisValue> axes);

}  // namespace vel::text_raster
