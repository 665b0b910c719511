#include "svg_text/glyph_outline.h"

#include <hb.h>

#include <algorithm>
#include <cmath>

namespace vel::svg_text {

namespace {

using SegVerb = fonts::OutlineSegment::Verb;

// Outlines of hostile fonts can be huge; a glyph with more segments than this
// is treated as having no outline.
constexpr std::size_t kMaxSegments = 1u << 20;

struct Sink {
  fonts::GlyphOutline outline;
  bool overflow = false;
};

void add(Sink* s, SegVerb v, std::initializer_list<float> pts) {
  if (s->overflow) return;
  if (s->outline.segments.size() >= kMaxSegments) {
    s->overflow = true;
    return;
  }
  fonts::OutlineSegment seg;
  seg.verb = v;
  std::copy(pts.begin(), pts.end(), seg.p.begin());
  s->outline.segments.push_back(seg);
}

void on_move(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
  add(static_cast<Sink*>(d), SegVerb::Move, {x, y});
}
void on_line(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
  add(static_cast<Sink*>(d), SegVerb::Line, {x, y});
}
void on_quad(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float cx, float cy, float x, float y, void*) {
  add(static_cast<Sink*>(d), SegVerb::Quad, {cx, cy, x, y});
}
void on_cubic(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y, float x,
              float y, void*) {
  add(static_cast<Sink*>(d), SegVerb::Cubic, {c1x, c1y, c2x, c2y, x, y});
}
void on_close(hb_draw_funcs_t*, void* d, hb_draw_state_t*, void*) { add(static_cast<Sink*>(d), SegVerb::Close, {}); }

hb_draw_funcs_t* draw_funcs() {
  static hb_draw_funcs_t* funcs = [] {
    hb_draw_funcs_t* f = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(f, on_move, nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(f, on_line, nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(f, on_quad, nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(f, on_cubic, nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(f, on_close, nullptr, nullptr);
    hb_draw_funcs_make_immutable(f);
    return f;
  }();
  return funcs;
}

}  // namespace

std::optional<fonts::GlyphOutline> read_glyph_outline(const fonts::FontFace& face, std::uint16_t glyph) {
  hb_font_t* font = face.hb_font();
  if (!font || glyph >= hb_face_get_glyph_count(hb_font_get_face(font))) return std::nullopt;
  Sink sink;
  hb_font_get_glyph_shape(font, glyph, draw_funcs(), &sink);
  if (sink.overflow) return std::nullopt;
  const auto& segs = sink.outline.segments;
  bool draws = std::any_of(segs.begin(), segs.end(),
                           [](const auto& s) { return s.verb != SegVerb::Move && s.verb != SegVerb::Close; });
  if (!draws) return std::nullopt;
  return std::move(sink.outline);
}

bool has_outline_tables(const fonts::FontFace& face) {
  const auto& s = face.sfnt();
  return s.has_table(fonts::make_tag('g', 'l', 'y', 'f')) || s.has_table(fonts::make_tag('C', 'F', 'F', ' ')) ||
         s.has_table(fonts::make_tag('C', 'F', 'F', '2'));
}

std::optional<Path> outline_to_path(const fonts::GlyphOutline& outline) {
  PathBuilder b;
  for (const auto& s : outline.segments) {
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
