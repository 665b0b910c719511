// Glyph outlines read through HarfBuzz at the face's current variation
// coordinates, in font units with y up.
#pragma once

#include <cstdint>
#include <optional>

#include "font_db/font_face.h"
#include "fonts/face_info.h"
#include "svg_text/geometry.h"

namespace vel::svg_text {

// Nothing for a glyph id past the face's glyph count or an outline that draws
// nothing (only moves, or no segments at all).
std::optional<fonts::GlyphOutline> read_glyph_outline(const fonts::FontFace& face, std::uint16_t glyph);

// True when the face carries glyf, CFF or CFF2 outlines.
bool has_outline_tables(const fonts::FontFace& face);

// The outline as a path; nothing when it draws nothing or holds a non-finite
// coordinate.
std::optional<Path> outline_to_path(const fonts::GlyphOutline& outline);

}  // namespace vel::svg_text
