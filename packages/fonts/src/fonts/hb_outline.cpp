/*
 * Turns HarfBuzz's callback-driven drawing of one glyph into a list of segments. The callbacks
 * receive a Sink as draw data and append to it through add, so segments keep the order in which
 * HarfBuzz emits them. The collected outline is handed back only after the walk ends, and only if
 * it stayed within the cap and draws something.
 */
#include "fonts/hb_outline.h"

#include <algorithm>
#include <initializer_list>

namespace vel::fonts {

namespace {

constexpr std::size_t kMaxSegments = std::size_t(1) << 20;

using Verb = OutlineSegment::Verb;

struct Sink {
    GlyphOutline outline;
    // Sticky: the draw callbacks return void and cannot stop HarfBuzz, so later segments are
    // dropped and the caller checks this afterwards.
    bool overflow = false;
};

void add(Sink* s, Verb v, std::initializer_list<float> points) {
    if (s->overflow) return;
    if (s->outline.segments.size() >= kMaxSegments) {
        s->overflow = true;
        return;
    }
    OutlineSegment seg;
    seg.verb = v;
    // No bounds check here: seg.p must hold the longest list passed, the six floats of a cubic.
    std::copy(points.begin(), points.end(), seg.p.begin());
    s->outline.segments.push_back(seg);
}

void on_move(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
    add(static_cast<Sink*>(d), Verb::Move, {x, y});
}
void on_line(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
    add(static_cast<Sink*>(d), Verb::Line, {x, y});
}
void on_quad(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float cx, float cy, float x, float y, void*) {
    add(static_cast<Sink*>(d), Verb::Quad, {cx, cy, x, y});
}
void on_cubic(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y, float x,
              float y, void*) {
    add(static_cast<Sink*>(d), Verb::Cubic, {c1x, c1y, c2x, c2y, x, y});
}
void on_close(hb_draw_funcs_t*, void* d, hb_draw_state_t*, void*) { add(static_cast<Sink*>(d), Verb::Close, {}); }

hb_draw_funcs_t* draw_funcs() {
    // Built once, on first use, and shared by later calls; the initialisation of a local static is
    // thread-safe.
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

bool outline_draws(const GlyphOutline& outline) {
    return std::any_of(outline.segments.begin(), outline.segments.end(),
                       [](const auto& s) { return s.verb != Verb::Move && s.verb != Verb::Close; });
}

std::optional<GlyphOutline> hb_glyph_outline(hb_font_t* font, std::uint32_t glyph) {
    // Glyph ids start at 0, so a face with 100 glyphs accepts 0 to 99.
    if (!font || glyph >= hb_face_get_glyph_count(hb_font_get_face(font))) return std::nullopt;
    Sink sink;
    hb_font_get_glyph_shape(font, glyph, draw_funcs(), &sink);
    // A capped outline is incomplete, so it is discarded rather than returned cut short.
    if (sink.overflow) return std::nullopt;
    if (!outline_draws(sink.outline)) return std::nullopt;
    return std::move(sink.outline);
}

}  // namespace vel::fonts
