/*
 * Fetches a glyph's segments through HarfBuzz and replays them one by one into a PathBuilder, with
 * no scaling or flip, so the Path stays in font units with y up.
 */
#include "svg_text/glyph_outline.h"

#include <cmath>

#include "fonts/hb_outline.h"

namespace vel::svg_text {

using SegVerb = fonts::OutlineSegment::Verb;

std::optional<fonts::GlyphOutline> read_glyph_outline(const fonts::FontFace& face, std::uint16_t glyph) {
  return fonts::hb_glyph_outline(face.hb_font(), glyph);
}

bool has_outline_tables(const fonts::FontFace& face) {
  const auto& s = face.sfnt();
  return s.has_table(fonts::make_tag('g', 'l', 'y', 'f')) || s.has_table(fonts::make_tag('C', 'F', 'F', ' ')) ||
         s.has_table(fonts::make_tag('C', 'F', 'F', '2'));
}

std::optional<Path> outline_to_path(const fonts::GlyphOutline& outline) {
  PathBuilder b;
  for (const auto& s : outline.segments) {
    // Each number in p is tested whatever the verb, before the segment reaches the builder, so a
    // single NaN or infinity drops the whole outline.
    for (float v : s.p)
      if (!std::isfinite(v)) return std::nullopt;
    switch (s.verb) {
      case SegVerb::Move: b.move_to(s.p[0], s.p[1]); break;
      case SegVerb::Line: b.line_to(s.p[0], s.p[1]); break;
      case SegVerb::Quad: b.quad_to(s.p[0], s.p[1], s.p[2], s.p[3]); break;
      case SegVerb::Cubic: b.cubic_to(s.p[0], s.p[1], s.p[2], s.p[3], s.p[4], s.p[5]); break;
      case SegVerb::Close: b.close(); break;
    }
  }
  return b.finish();
}

}  // namespace vel::svg_text
