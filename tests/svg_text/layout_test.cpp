/*
 * Lays out small text elements with one test font of known metrics and compares glyph origins,
 * boxes and decoration lines with hand-computed positions. A test builds a chunk, adjusts its
 * spans or the element's character lists, runs the layout through Env and reads the result back
 * through the transforms each glyph carries. Because of the round advances, an expected position
 * is a sum such as 10 + 20 = 30. The text-on-path test is the exception: it measures against a
 * dense polyline of the same curve.
 */
#include "svg_text/layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "svg_text/log.h"

namespace vel::svg_text {
namespace {

// The layout face at size 20 (upem 1000): a, b, c advance 10, 20, 30; space
// and no-break space 5; the ideograph 20; the Arabic beh 12. Ascent 16,
// descent -4, x-height 10, underline at 2 below the baseline and 1 thick,
// line-through 5.2 above it, superscript offset 9.6, subscript offset 2.8.
struct Env {
  DatabaseHandle db = std::make_shared<FontDatabase>();
  FaceId layout{};
  // The font selector captures this, so an Env must stay where it was built; a copy would call
  // back into the first object.
  FontResolver resolver;

  Env() {
    auto ids = db->load_font_file(std::string(VEL_SVG_TEXT_FONTS) + "/layout.ttf");
    // An EXPECT because ASSERT returns from the function, which a constructor does not allow. If
    // loading fails, layout keeps its default value.
    EXPECT_TRUE(ids.ok());
    if (ids.ok()) layout = ids.value().at(0);
    // Only the first family is looked at, so a span naming another one first gets no face.
    resolver.font_selector = [this](const FontRequest& r, DatabaseHandle&) -> std::optional<FaceId> {
      if (!r.families.empty() && r.families[0].name == "Vel Layout") return layout;
      return std::nullopt;
    };
    // Refuses each fallback, so the outcome never depends on fonts installed on the machine.
    resolver.fallback_selector = [](char32_t, std::span<const FaceId>, std::uint16_t,
                                    DatabaseHandle&) -> std::optional<FaceId> { return std::nullopt; };
  }
  // The blink flag chooses how decoration lines are placed; tests that leave it out get the WebKit
  // placement.
  std::optional<LayoutResult> run(const TextElement& e, bool blink = false) {
    return layout_text(e, resolver, db, blink);
  }
};

TextSpan span(std::size_t start, std::size_t end, const char* family = "Vel Layout") {
  TextSpan s;
  s.start = start;
  s.end = end;
  s.font.families = {fonts::Family::named(family)};
  s.font_size = 20;
  s.fill = Fill{Paint{"#000000", 1}, FillRule::NonZero};
  return s;
}

TextChunk chunk(std::string text, std::optional<float> x = 0, std::optional<float> y = 0) {
  TextChunk c;
  // The span takes the text's size before the next line moves the text away; swapping the two
  // would give an empty span.
  c.spans = {span(0, text.size())};
  c.text = std::move(text);
  // A missing coordinate means the chunk goes on from where the previous one ended; 0 is a real
  // position.
  c.x = x;
  c.y = y;
  return c;
}

TextElement element(TextChunk c) {
  TextElement e;
  e.chunks = {std::move(c)};
  return e;
}

// Font units of a glyph's outline (y up) to user space.
Transform full(const PositionedGlyph& g) {
  // 20 / 1000 = 0.02 user units per font unit at the usual size.
  const float s = g.font_size / static_cast<float>(g.units_per_em);
  // The order matters: the glyph transform acts in font units, then come the scale and the flip to
  // y down, and the cluster and span transforms act in user space.
  return g.glyph_transform.then(Transform::scale(s, s))
      .then(Transform::scale(1, -1))
      .then(g.cluster_transform)
      .then(g.span_transform);
}

// The pointers refer into r, so the result must outlive the returned list.
std::vector<const PositionedGlyph*> glyphs(const LayoutResult& r) {
  std::vector<const PositionedGlyph*> out;
  for (const Span& s : r.spans) {
    for (const PositionedGlyph& g : s.positioned_glyphs) out.push_back(&g);
  }
  return out;
}

// The glyph origins in user space.
std::vector<Point> origins(const LayoutResult& r) {
  std::vector<Point> out;
  for (const PositionedGlyph* g : glyphs(r)) out.push_back(full(*g).apply({0, 0}));
  return out;
}

void expect_points(const std::vector<Point>& got, const std::vector<Point>& want, const std::string& what,
                   float tol = 1e-3f) {
  // This ASSERT leaves only the helper; the calling test carries on after a size mismatch.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, tol) << what << " glyph " << i;
    EXPECT_NEAR(got[i].y, want[i].y, tol) << what << " glyph " << i;
  }
}

std::vector<Point> along_x(std::vector<float> xs, float y = 0) {
  std::vector<Point> out;
  for (float x : xs) out.push_back({x, y});
  return out;
}

std::size_t subpaths(const Path& p) {
  std::size_t n = 0;
  // Counts Move verbs, since each subpath starts with one; the comparison adds 0 or 1.
  for (Verb v : p.verbs()) n += v == Verb::Move;
  return n;
}

TEST(Layout, AnchorsShiftTheChunkByItsAdvance) {
  struct Case {
    TextAnchor anchor;
    std::vector<float> xs;
  };
  // The advance is 10 + 20 + 30 = 60, so Middle starts at 100 - 30 = 70 and End at 100 - 60 = 40.
  const Case cases[] = {
      {TextAnchor::Start, {100, 110, 130}},
      {TextAnchor::Middle, {70, 80, 100}},
      {TextAnchor::End, {40, 50, 70}},
  };
  for (const Case& c : cases) {
    Env env;
    TextChunk ch = chunk("abc", 100, 50);
    ch.anchor = c.anchor;
    auto r = env.run(element(ch));
    ASSERT_TRUE(r);
    expect_points(origins(*r), along_x(c.xs, 50), "anchor");
    // The box comes from advances, ascent and descent, not from the ink of the outlines, which is
    // why it can be predicted exactly.
    EXPECT_NEAR(r->bounding_box.x, c.xs[0], 1e-3);
    EXPECT_NEAR(r->bounding_box.right(), c.xs[0] + 60, 1e-3);
    EXPECT_NEAR(r->bounding_box.y, 50 - 16, 1e-3);
    EXPECT_NEAR(r->bounding_box.bottom(), 50 + 4, 1e-3);
    ASSERT_EQ(r->spans.size(), 1u);
    EXPECT_EQ(r->spans[0].fill, (Fill{Paint{"#000000", 1}, FillRule::NonZero}));
    EXPECT_FLOAT_EQ(r->spans[0].font_size, 20);
  }
}

TEST(Layout, LetterAndWordSpacing) {
  struct Case {
    const char* name;
    std::string text;
    float letter, word;
    TextAnchor anchor;
    std::vector<float> xs;
  };
  // With letter spacing 2 the total is 60 + 2 * 2 = 64, so the End case starts at -64. In the last
  // case the space starts at 12 and takes 5 + 2 + 5, which puts b at 24. In the emptied case b
  // follows at 0 with 20 - 15 = 5, and c, being last, gets no spacing.
  const Case cases[] = {
      {"letters, not after the last", "abc", 2, 0, TextAnchor::Start, {0, 12, 34}},
      {"the anchor uses the widened total", "abc", 2, 0, TextAnchor::End, {-64, -52, -30}},
      // a: 10 - 15 < 0 empties the cluster (no glyph, no advance); b keeps 5.
      {"negative spacing empties a cluster", "abc", -15, 0, TextAnchor::Start, {0, 5}},
      {"cursive script keeps its advances", "\u0628\u0628\u0628", 5, 0, TextAnchor::Start, {0, 12, 24}},
      {"word spacing on a space", "a b", 0, 5, TextAnchor::Start, {0, 10, 20}},
      {"word spacing on a no-break space", "a\u00A0b", 0, 5, TextAnchor::Start, {0, 10, 20}},
      {"word spacing leaves letters alone", "ab", 0, 5, TextAnchor::Start, {0, 10}},
      {"negative word spacing", "a b", 0, -3, TextAnchor::Start, {0, 10, 12}},
      {"both", "a b", 2, 5, TextAnchor::Start, {0, 12, 24}},
  };
  for (const Case& c : cases) {
    Env env;
    TextChunk ch = chunk(c.text);
    ch.anchor = c.anchor;
    ch.spans[0].letter_spacing = c.letter;
    ch.spans[0].word_spacing = c.word;
    auto r = env.run(element(ch));
    ASSERT_TRUE(r) << c.name;
    std::vector<Point> got = origins(*r);
    // Right-to-left text comes in visual order.
    std::sort(got.begin(), got.end(), [](Point a, Point b) { return a.x < b.x; });
    expect_points(got, along_x(c.xs), c.name);
  }
}

TEST(Layout, TextLength) {
  struct Case {
    const char* name;
    // The target length belongs to the span that starts here; text before it keeps its natural
    // advances.
    std::size_t span_start;
    float target;
    LengthAdjust adjust;
    std::vector<float> xs;
    float x_scale;  // of every glyph in the span
  };
  // Spacing shares the missing length among the gaps: (100 - 60) / 2 = 20 each. For the last two
  // characters, (100 - 50) / 1 = 50 goes between b and c, so c starts at 10 + 20 + 50 = 80. The
  // ignored factor is 0.05 / 60, about 0.0008.
  const Case cases[] = {
      {"spacing", 0, 100, LengthAdjust::Spacing, {0, 30, 70}, 1},
      {"spacing on the last two", 1, 100, LengthAdjust::Spacing, {0, 10, 80}, 1},
      // Positions scale with the glyphs: 0, 10 and 30 times 100 / 60.
      {"spacing and glyphs", 0, 100, LengthAdjust::SpacingAndGlyphs, {0, 50.f / 3, 50}, 100.f / 60},
      {"factor below 0.001 is ignored", 0, 0.05f, LengthAdjust::SpacingAndGlyphs, {0, 10, 30}, 1},
      {"shrinking", 0, 30, LengthAdjust::SpacingAndGlyphs, {0, 5, 15}, 0.5f},
  };
  for (const Case& c : cases) {
    Env env;
    TextChunk ch = chunk("abc");
    ch.spans = {span(0, c.span_start), span(c.span_start, 3)};
    // When the length covers the whole text the leading span is 0..0, so it is removed and back()
    // below is the only span.
    if (c.span_start == 0) ch.spans.erase(ch.spans.begin());
    ch.spans.back().text_length = c.target;
    ch.spans.back().length_adjust = c.adjust;
    auto r = env.run(element(ch));
    ASSERT_TRUE(r) << c.name;
    expect_points(origins(*r), along_x(c.xs), c.name);
    const PositionedGlyph* last = glyphs(*r).back();
    // Stretching acts along the line only: a takes the factor while d keeps -0.02, negative
    // because of the flip.
    EXPECT_NEAR(full(*last).a, 0.02f * c.x_scale, 1e-6) << c.name;
    EXPECT_NEAR(full(*last).d, -0.02f, 1e-6) << c.name;
  }
  // One cluster has no gaps to spread the length over.
  Env env;
  TextChunk ch = chunk("ab");
  ch.spans[0].text_length = 100;
  ch.anchor = TextAnchor::End;
  // The initializer list copies both spans before the vector's old content is replaced, so reading
  // spans[0] on the right is fine. The copy keeps its text length, and moving its start to 1
  // leaves it with b alone.
  ch.spans = {span(0, 1), ch.spans[0]};
  ch.spans[1].start = 1;
  auto r = env.run(element(ch));
  ASSERT_TRUE(r);
  // The End anchor uses the natural 10 + 20 = 30, so the requested 100 adds nothing to the total
  // either.
  expect_points(origins(*r), along_x({-30, -20}), "single cluster");
}

TEST(Layout, PerCharacterPositions) {
  struct Case {
    const char* name;
    // Shifts are taken in pairs, so the shorter of dx and dy sets how many apply. With three dx
    // and two dy the third dx of 1 is dropped and c stands at 30 + 5 = 35, not 36.
    std::vector<float> dx, dy, rotate;
    std::vector<Point> at;
    std::vector<bool> rotated;
  };
  const Case cases[] = {
      {"dx without dy is ignored", {5}, {}, {}, {{0, 0}, {10, 0}, {30, 0}}, {false, false, false}},
      {"dx and dy accumulate", {5, 0, 1}, {0, 2}, {}, {{5, 0}, {15, 2}, {35, 2}}, {false, false, false}},
      {"a denormal angle is no rotation", {}, {}, {1e-45f}, {{0, 0}, {10, 0}, {30, 0}}, {false, false, false}},
      {"a small angle rotates", {}, {}, {0, 0.001f}, {{0, 0}, {10, 0}, {30, 0}}, {false, true, false}},
  };
  for (const Case& c : cases) {
    Env env;
    TextElement e = element(chunk("abc"));
    e.dx = c.dx;
    e.dy = c.dy;
    e.rotate = c.rotate;
    auto r = env.run(e);
    ASSERT_TRUE(r) << c.name;
    // Rotation turns a glyph about its own origin, so the origins stay put in the rotated case.
    expect_points(origins(*r), c.at, c.name);
    auto gs = glyphs(*r);
    for (std::size_t i = 0; i < gs.size(); ++i) {
      // Compared with exactly 0 because 0.001° leaves b at only about 3.5e-7, which a tolerance
      // would hide. The denormal angle must leave no trace at all.
      EXPECT_EQ(full(*gs[i]).b != 0, c.rotated[i]) << c.name << " glyph " << i;
    }
  }
}

TEST(Layout, ChunksContinueAndShareTheCharacterLists) {
  Env env;
  TextElement e;
  e.chunks = {chunk("ab", 100, 50), chunk("c", std::nullopt, std::nullopt), chunk("a", std::nullopt, 80)};
  // The second chunk's c is character 2 of the element.
  e.dx = {0, 0, 7, 0};
  e.dy = {0, 0, 0, 0};
  auto r = env.run(e);
  ASSERT_TRUE(r);
  // c starts at 100 + 30 = 130 and moves by 7. The last chunk has no x, so it follows at 137 + 30
  // = 167 with the shift carried along, but its own y of 80 applies.
  expect_points(origins(*r), {{100, 50}, {110, 50}, {137, 50}, {167, 80}}, "chunks");
  EXPECT_EQ(r->spans.size(), 3u);
}

TEST(Layout, SpanWithoutFaceTakesRoomButDrawsNothing) {
  Env env;
  TextChunk ch = chunk("abc");
  ch.spans = {span(0, 1), span(1, 2, "Nowhere"), span(2, 3)};
  auto r = env.run(element(ch));
  ASSERT_TRUE(r);
  // The span without a face is left out of the result, so indexes here do not match those of the
  // input spans.
  ASSERT_EQ(r->spans.size(), 2u);
  // The undrawn b still takes its 20, so c starts at 30 and not at 10.
  expect_points(origins(*r), along_x({0, 30}), "gap");
}

TEST(Layout, NothingToDraw) {
  Env env;
  // Having nothing to draw gives an empty optional, not a result with no spans.
  EXPECT_FALSE(env.run(element(chunk(""))));
  TextChunk unresolved = chunk("abc");
  unresolved.spans[0].font.families = {fonts::Family::named("Nowhere")};
  EXPECT_FALSE(env.run(element(unresolved)));
  TextChunk off_path = chunk("abc");
  PathBuilder pb;
  pb.move_to(0, 0);
  pb.line_to(4, 0);
  off_path.flow = TextPath{*pb.finish(), 0};  // even a's centre (5) is past the end
  EXPECT_FALSE(env.run(element(off_path)));
  EXPECT_FALSE(env.run(TextElement{}));
}

TEST(Layout, BaselineShift) {
  using K = BaselineShift::Kind;
  struct Case {
    const char* name;
    // Shifts add up over the list: 3 and 9.6 make 12.6 upwards, and a Baseline entry adds nothing.
    std::vector<BaselineShift> shifts;
    AlignmentBaseline alignment;
    DominantBaseline dominant;
    // Downwards is positive, so a superscript is negative.
    float down;
  };
  // The alignment values follow from the metrics: middle is half the x-height, 5; hanging 0.8 * 16
  // = 12.8; central (16 - 4) / 2 = 6; mathematical 16 / 2 = 8. Auto and Baseline alignment defer
  // to the dominant baseline, while the others, Alphabetic included, override it.
  const Case cases[] = {
      {"none", {}, AlignmentBaseline::Auto, DominantBaseline::Auto, 0},
      {"superscript", {{K::Superscript, 0}}, AlignmentBaseline::Auto, DominantBaseline::Auto, -9.6f},
      {"subscript", {{K::Subscript, 0}}, AlignmentBaseline::Auto, DominantBaseline::Auto, 2.8f},
      {"length and superscript", {{K::Length, 3}, {K::Superscript, 0}, {K::Baseline, 0}}, AlignmentBaseline::Auto,
       DominantBaseline::Auto, -12.6f},
      {"middle alignment", {}, AlignmentBaseline::Middle, DominantBaseline::Hanging, 5},
      {"middle dominant", {}, AlignmentBaseline::Baseline, DominantBaseline::Middle, 5},
      {"hanging", {}, AlignmentBaseline::Auto, DominantBaseline::Hanging, 12.8f},
      {"before edge", {}, AlignmentBaseline::TextBeforeEdge, DominantBaseline::Auto, 16},
      {"after edge", {}, AlignmentBaseline::AfterEdge, DominantBaseline::Auto, -4},
      {"ideographic", {}, AlignmentBaseline::Auto, DominantBaseline::Ideographic, -4},
      {"central", {}, AlignmentBaseline::Central, DominantBaseline::Auto, 6},
      {"mathematical", {}, AlignmentBaseline::Auto, DominantBaseline::Mathematical, 8},
      {"alphabetic wins over the dominant", {}, AlignmentBaseline::Alphabetic, DominantBaseline::Hanging, 0},
  };
  for (const Case& c : cases) {
    Env env;
    TextChunk ch = chunk("ab", 0, 50);
    // The first span stays unshifted as a control; a shift applied to the whole chunk would move
    // both glyphs.
    ch.spans = {span(0, 1), span(1, 2)};
    ch.spans[1].baseline_shift = c.shifts;
    ch.spans[1].alignment_baseline = c.alignment;
    ch.spans[1].dominant_baseline = c.dominant;
    auto r = env.run(element(ch));
    ASSERT_TRUE(r) << c.name;
    // Only the shifted span moves.
    expect_points(origins(*r), {{0, 50}, {10, 50 + c.down}}, c.name);
  }
}

TEST(Layout, Decorations) {
  // Blink: the face's underline thickness (1) centred on the face's offsets.
  // WebKit: size / 20 thick (1 here), the top 1.5 thicknesses below the
  // baseline, one thickness below the ascent line (16), or 5/8 of the ascent
  // below it.
  struct Case {
    const char* name;
    // A setter and a getter per line kind let one loop body check the three kinds.
    void (*set)(TextDecoration&, const TextDecorationStyle&);
    float blink_centre, webkit_centre;  // below the baseline
    const std::optional<PathNode>& (*get)(const Span&);
  };
  // The WebKit centres are the top plus half a thickness: the underline 1.5 + 0.5 = 2, the
  // overline -16 + 1 + 0.5 = -14.5, and the line-through -16 + 10 + 0.5 = -5.5.
  const Case cases[] = {
      {"underline", [](TextDecoration& d, const TextDecorationStyle& s) { d.underline = s; }, 2, 2,
       [](const Span& s) -> const std::optional<PathNode>& { return s.underline; }},
      {"overline", [](TextDecoration& d, const TextDecorationStyle& s) { d.overline = s; }, -16, -14.5f,
       [](const Span& s) -> const std::optional<PathNode>& { return s.overline; }},
      {"line-through", [](TextDecoration& d, const TextDecorationStyle& s) { d.line_through = s; }, -5.2f, -5.5f,
       [](const Span& s) -> const std::optional<PathNode>& { return s.line_through; }},
  };
  // Differs from the glyphs' black fill, so the fill check below shows that a line is painted by
  // its own style.
  const TextDecorationStyle red{Fill{Paint{"#ff0000", 1}, FillRule::NonZero}, std::nullopt};
  for (const Case& c : cases)
    for (bool blink : {true, false}) {
      Env env;
      TextChunk ch = chunk("abc", 10, 50);
      ch.spans = {span(0, 2), span(2, 3)};
      c.set(ch.spans[0].decoration, red);
      c.set(ch.spans[1].decoration, red);
      auto r = env.run(element(ch), blink);
      ASSERT_TRUE(r) << c.name;
      ASSERT_EQ(r->spans.size(), 2u);
      const float centre = blink ? c.blink_centre : c.webkit_centre;
      // One line per span, each over its own clusters.
      const float ends[][2] = {{10, 40}, {40, 70}};
      for (std::size_t i = 0; i < 2; ++i) {
        const auto& node = c.get(r->spans[i]);
        ASSERT_TRUE(node) << c.name;
        EXPECT_EQ(node->fill, red.fill);
        EXPECT_FALSE(node->stroke);
        auto b = node->path.tight_bounds();
        ASSERT_TRUE(b) << c.name;
        EXPECT_NEAR(b->x, ends[i][0], 1e-3) << c.name;
        EXPECT_NEAR(b->right(), ends[i][1], 1e-3) << c.name;
        // At size 20 the thickness is 1 in both modes, so the line reaches 0.5 to each side of its
        // centre.
        EXPECT_NEAR(b->y, 50 + centre - 0.5f, 1e-3) << c.name << " blink " << blink;
        EXPECT_NEAR(b->bottom(), 50 + centre + 0.5f, 1e-3) << c.name << " blink " << blink;
      }
      // The other two lines are absent.
      EXPECT_EQ(static_cast<int>(r->spans[0].underline.has_value()) + r->spans[0].overline.has_value() +
                    r->spans[0].line_through.has_value(),
                1);
    }
  // WebKit at 30 px: 1.5 thick, so the underline's top is 2.25 below the
  // baseline, whatever the face's post table says (2 below, 1 thick, at 20).
  Env env;
  TextChunk ch = chunk("a", 0, 50);
  ch.spans[0].font_size = 30;
  ch.spans[0].decoration.underline = red;
  auto r = env.run(element(ch));
  ASSERT_TRUE(r && r->spans[0].underline);
  auto b = r->spans[0].underline->path.tight_bounds();
  ASSERT_TRUE(b);
  EXPECT_NEAR(b->y, 52.25f, 1e-3);
  EXPECT_NEAR(b->bottom(), 53.75f, 1e-3);
}

TEST(Layout, MovedClustersSplitTheUnderline) {
  struct Case {
    const char* name;
    std::vector<float> dx, dy, rotate;
    std::size_t rects;
  };
  // A new rectangle begins at a cluster with a shift other than zero or with a rotation. Unshifted
  // clusters join the run before them: with dx on b alone, c rides along in b's run, giving two;
  // with c moved as well there are three.
  const Case cases[] = {
      {"unmoved", {}, {}, {}, 1},
      {"zero shifts", {0, 0, 0}, {0, 0, 0}, {}, 1},
      {"b moved by dx", {0, 5}, {0, 0}, {}, 2},
      {"b and c moved", {0, 5, 1}, {0, 0, 0}, {}, 3},
      {"c rotated", {}, {}, {0, 0, 10}, 2},
  };
  for (const Case& c : cases) {
    Env env;
    TextChunk ch = chunk("abc");
    // A style with neither fill nor stroke still yields a node, so the geometry can be checked
    // without paint.
    ch.spans[0].decoration.underline = TextDecorationStyle{};
    TextElement e = element(ch);
    e.dx = c.dx;
    e.dy = c.dy;
    e.rotate = c.rotate;
    auto r = env.run(e);
    ASSERT_TRUE(r && r->spans[0].underline) << c.name;
    EXPECT_EQ(subpaths(r->spans[0].underline->path), c.rects) << c.name;
  }
  // dx 5 on b: the underline runs under a (0..10) and under b and c (15..65).
  Env env;
  TextChunk ch = chunk("abc");
  ch.spans[0].decoration.underline = TextDecorationStyle{};
  TextElement e = element(ch);
  e.dx = {0, 5};
  e.dy = {0, 0};
  auto r = env.run(e);
  ASSERT_TRUE(r && r->spans[0].underline);
  auto b = r->spans[0].underline->path.tight_bounds();
  ASSERT_TRUE(b);
  EXPECT_NEAR(b->x, 0, 1e-3);
  // The natural end is 60 and the shift of 5 carries on to c, hence 65. The gap from 10 to 15 lies
  // inside these bounds and shows up only in the subpath count above.
  EXPECT_NEAR(b->right(), 65, 1e-3);
}

TEST(Layout, ConvertDecorationSkipsMalformedRuns) {
  std::vector<std::string> warnings;
  // The sink holds a reference to the local vector, so it has to be replaced before this test
  // returns.
  set_warning_sink([&](std::string_view m) { warnings.emplace_back(m); });
  const TextDecorationStyle style{};
  const Transform shift = Transform::translate(100, 0);
  // The first run has zero width and is skipped with a warning; the second one still makes a line.
  auto one = convert_decoration(3, true, style, 1, {{0, {}}, {10, Transform::translate(5, 0)}}, shift);
  auto none = convert_decoration(3, true, style, 1, {{-2, {}}}, shift);
  auto no_runs = convert_decoration(3, true, style, 1, {}, shift);
  // Reset ahead of the first ASSERT, because a failing ASSERT returns at once and would leave the
  // sink pointing at a dead vector.
  set_warning_sink({});
  ASSERT_TRUE(one);
  EXPECT_EQ(subpaths(one->path), 1u);
  EXPECT_EQ(one->path.tight_bounds(), Rect::from_xywh(105, 2.5f, 10, 1));
  EXPECT_TRUE(one->id.empty());
  EXPECT_FALSE(none);
  EXPECT_FALSE(no_runs);
  // One warning comes from the zero width and one from the negative width; the empty run list
  // stays silent.
  EXPECT_EQ(warnings, (std::vector<std::string>{"a decoration span has a malformed bbox",
                                                "a decoration span has a malformed bbox"}));
}

// The column: upright ideographs stand, other characters lie on their side;
// both are centred on the column's axis below the chunk's start.
TEST(Layout, VerticalUprightCjk) {
  Env env;
  TextElement e = element(chunk("\u65E5a", 100, 50));
  e.writing_mode = WritingMode::TopToBottom;
  e.chunks[0].spans[0].decoration.underline = TextDecorationStyle{};
  // Without coordinates of its own this chunk must go on downwards, from the end of the first one.
  e.chunks.push_back(chunk("a", std::nullopt, std::nullopt));
  auto r = env.run(e);
  ASSERT_TRUE(r);
  auto gs = glyphs(*r);
  ASSERT_EQ(gs.size(), 3u);
  // The em box of each glyph (font units: advance x 1000 ... 800 ascent, -200 descent).
  auto box = [](const PositionedGlyph& g, float advance_units) {
    BoundsAccumulator acc;
    const Transform t = full(g);
    // The four corners are needed because a glyph lying on its side swaps width and height; two
    // would fix a box only if the turn were known.
    for (Point p : {Point{0, -200}, Point{advance_units, -200}, Point{0, 800}, Point{advance_units, 800}}) {
      acc.add(t.apply(p));
    }
    return *acc.rect();
  };
  const Rect sun = box(*gs[0], 1000);
  const Rect a = box(*gs[1], 500);
  const Rect next = box(*gs[2], 500);
  auto near = [](const Rect& got, float l, float t, float rr, float b, const char* what) {
    EXPECT_NEAR(got.x, l, 1e-3) << what;
    EXPECT_NEAR(got.y, t, 1e-3) << what;
    EXPECT_NEAR(got.right(), rr, 1e-3) << what;
    EXPECT_NEAR(got.bottom(), b, 1e-3) << what;
  };
  // The ideograph is 20 wide and 20 high, so it spans 100 ± 10 across and takes y 50..70.
  near(sun, 90, 50, 110, 70, "ideograph");
  near(a, 90, 70, 110, 80, "letter");  // 10 long, 20 across
  near(next, 90, 80, 110, 90, "next chunk continues down the column");
  // Upright: the glyph's x axis stays horizontal; the letter's turns downwards.
  EXPECT_NEAR(full(*gs[0]).a, 0.02f, 1e-6);
  EXPECT_NEAR(full(*gs[0]).b, 0, 1e-6);
  // A quarter turn sends the font's x axis down the page: a becomes 0 and b the full 0.02.
  EXPECT_NEAR(full(*gs[1]).a, 0, 1e-6);
  EXPECT_NEAR(full(*gs[1]).b, 0.02f, 1e-6);
  // The left edge is that of the underline, half a thickness outside the glyph boxes at 90.
  near(r->bounding_box, 89.5f, 50, 110, 90, "element, with the underline");
  // The underline runs down the column's left edge (half the em height off its axis).
  ASSERT_TRUE(r->spans[0].underline);
  auto line = r->spans[0].underline->path.tight_bounds();
  ASSERT_TRUE(line);
  // The line is centred on x 90 and 1 thick. It stops at 80, the end of its own span, although the
  // next chunk goes on to 90.
  near(*line, 89.5f, 50, 90.5f, 80, "underline");
}

TEST(Layout, VerticalBaselineShiftMovesAcrossTheColumn) {
  Env env;
  auto box_left = [&](std::vector<BaselineShift> shifts) {
    TextElement e = element(chunk("\u65E5", 100, 50));
    e.writing_mode = WritingMode::TopToBottom;
    e.chunks[0].spans[0].baseline_shift = std::move(shifts);
    // Alignment tables apply to horizontal text only.
    e.chunks[0].spans[0].alignment_baseline = AlignmentBaseline::Hanging;
    auto r = env.run(e);
    // An EXPECT because the lambda returns a value, which ASSERT does not allow; the fallback of 0
    // then fails the comparison at the call.
    EXPECT_TRUE(r);
    return r ? r->bounding_box.x : 0.f;
  };
  EXPECT_NEAR(box_left({}), 90, 1e-3);
  // In a column a positive shift goes to the right, so a superscript adds 9.6 to x where
  // horizontal text would move up.
  EXPECT_NEAR(box_left({{BaselineShift::Kind::Superscript, 0}}), 90 + 9.6f, 1e-3);
  EXPECT_NEAR(box_left({{BaselineShift::Kind::Length, -2}}), 90 - 2, 1e-3);
}

// dx moves a column sideways; the next chunk goes on in the moved column.
TEST(Layout, VerticalChunkContinuesInTheShiftedColumn) {
  Env env;
  TextElement e = element(chunk("\u65E5", 100, 50));
  e.writing_mode = WritingMode::TopToBottom;
  e.chunks.push_back(chunk("\u65E5", std::nullopt, std::nullopt));
  e.dx = {3, 0};
  e.dy = {0, 0};
  auto r = env.run(e);
  ASSERT_TRUE(r);
  // The origin is the column's left edge, 90 + 3, and lies one ascent below the top of the box: 50
  // + 16 = 66, then 70 + 16 = 86. The second glyph's own dx is 0, so it keeps 93 only because the
  // earlier shift persists.
  expect_points(origins(*r), {{93, 66}, {93, 86}}, "shifted column");
}

// A reference for a cubic: dense polyline with running lengths.
struct Reference {
  std::vector<Point> pts;
  // Length walked up to the point of the same index. It starts at 0 and never decreases, which the
  // binary search in at() needs.
  std::vector<double> len;
  explicit Reference(const CubicBezier& c) {
    const int n = 20000;
    for (int i = 0; i <= n; ++i) {
      pts.push_back(c.point_at(static_cast<double>(i) / n));
      // The first entry is set apart because there is neither an earlier point nor an earlier
      // length to read.
      len.push_back(i == 0 ? 0.0 : len.back() + std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y));
    }
  }
  // Gives the first sample at or beyond l. A length past the end yields the size, which is no
  // valid index, so callers check against len.back() first.
  std::size_t at(double l) const {
    return static_cast<std::size_t>(std::lower_bound(len.begin(), len.end(), l) - len.begin());
  }
};

TEST(Layout, TextPathAlongCubic) {
  const CubicBezier curve{{10, 80}, {40, 0}, {110, 140}, {140, 60}};
  const Reference ref(curve);
  PathBuilder pb;
  // These calls must describe the same cubic as curve above, since the reference is built from
  // that one.
  pb.move_to(10, 80);
  pb.cubic_to(40, 0, 110, 140, 140, 60);
  const Path path = *pb.finish();
  const float widths[] = {10, 20, 30};  // a, b, c

  struct Case {
    const char* name;
    std::string text;
    float start_offset;
    std::optional<float> x;
    // Both the advances and the glyphs grow by this factor, so each cluster takes more of the
    // path.
    float stretch = 1;  // text length with glyph scaling: target / natural width
  };
  const Case cases[] = {
      {"fits", "abcab", 5, std::nullopt},
      {"chunk x adds to the offset", "abc", 5, 20},
      {"longer than the path", "abcabcabc", 0, std::nullopt},
      {"before the start", "abc", -12, std::nullopt},
      {"stretched glyphs take more of the path", "abc", 5, std::nullopt, 1.5f},
  };
  for (const Case& c : cases) {
    Env env;
    TextChunk ch = chunk(c.text, c.x, std::nullopt);
    ch.flow = TextPath{path, c.start_offset};
    if (c.stretch != 1) {
      // 60 is the natural width of "abc", so a stretched case has to use that text.
      ch.spans[0].text_length = 60 * c.stretch;
      ch.spans[0].length_adjust = LengthAdjust::SpacingAndGlyphs;
    }
    TextElement e = element(ch);
    // A large canvas scale asks for a fine arc length.
    e.abs_transform = Transform::scale(50, 50);
    auto r = env.run(e);
    ASSERT_TRUE(r) << c.name;
    // The expected centre offsets of the clusters that lie on the path.
    std::vector<double> centres;
    // The chunk's x counts as a distance along the path here, added to the start offset, and not
    // as a coordinate.
    double acc = c.x.value_or(0) + c.start_offset;
    for (char ch_ : c.text) {
      const float w = widths[ch_ - 'a'] * c.stretch;
      const double o = acc + w / 2;
      // A cluster is drawn only if its middle lies on the path. With start -12, a is centred at -7
      // and dropped, while b is centred at -2 + 10 = 8 and stays. A dropped cluster still uses up
      // its advance.
      if (o >= 0 && o <= ref.len.back()) centres.push_back(o);
      acc += w;
    }
    auto gs = glyphs(*r);
    ASSERT_EQ(gs.size(), centres.size()) << c.name;
    for (std::size_t i = 0; i < gs.size(); ++i) {
      // Looked up from the glyph's own text because dropped clusters make i differ from the
      // character's index.
      const float w = widths[gs[i]->text[0] - 'a'];  // before the stretch
      // Leaves out the glyph transform and the font scale, so the input is in user units along the
      // baseline and a stretch shows up directly as the length of (a, b).
      const Transform t = gs[i]->cluster_transform.then(gs[i]->span_transform);
      EXPECT_NEAR(std::hypot(t.a, t.b), c.stretch, 1e-5) << c.name << " glyph " << i;
      // w is the unstretched width because t applies the stretch itself; using the stretched width
      // would count it twice.
      const Point centre = t.apply({w / 2, 0});
      const Point want = ref.pts[ref.at(centres[i])];
      EXPECT_NEAR(centre.x, want.x, 0.05) << c.name << " glyph " << i;
      EXPECT_NEAR(centre.y, want.y, 0.05) << c.name << " glyph " << i;
      // The baseline follows the direction of travel.
      const std::size_t k = ref.at(centres[i]);
      // The direction is taken across ten samples on each side, which smooths rounding in the
      // float points; near an end the range is cut at the last or first sample.
      const Point ahead = ref.pts[std::min(k + 10, ref.pts.size() - 1)];
      const Point behind = ref.pts[k >= 10 ? k - 10 : 0];
      const double tx = ahead.x - behind.x, ty = ahead.y - behind.y;
      const double angle = std::atan2(ty, tx);
      // x grows along the whole of this curve, so the angles stay within ±90° and can be
      // subtracted without handling the jump at 180°.
      EXPECT_NEAR(std::atan2(t.b, t.a), angle, 2e-3) << c.name << " glyph " << i;
    }
  }
}

}  // namespace
}  // namespace vel::svg_text
