// A glyph's outline read through HarfBuzz, at the font's current variation
// coordinates, in font units with y up.
#pragma once

#include <hb.h>

#include <cstdint>
#include <optional>

#include "fonts/face_info.h"

namespace vel::fonts {

// True when the outline has a segment other than moves and closes.
bool outline_draws(const GlyphOutline& outline);

// Nothing for a glyph id past the face's glyph count, an outline that draws
// nothing (only moves, or no segments at all), or one with more segments than
// any real glyph has (hostile fonts can describe huge outlines).
std::optional<GlyphOutline> hb_glyph_outline(hb_font_t* font, std::uint32_t glyph);

}  // namespace vel::fonts
