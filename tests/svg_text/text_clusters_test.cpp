/*
 * Checks how the styled spans of a text chunk become glyphs and then measured clusters. Fonts
 * supplies two faces with different advances and a resolver that knows them by family name.
 * FontCache::for_element must run first, since combine_span_glyphs and chunk_clusters take the
 * resulting cache to find the face of each span. Because the faces give the same character
 * different advances, a plain list of advances shows which span drew which bytes. The last test
 * leaves spans aside and checks small caps and kerning directly on one face.
 */
#include "svg_text/text_clusters.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "svg_text/log.h"
#include "svg_text/shaping.h"

namespace vel::svg_text {
namespace {

// The selector captures this, so a copied or moved object would carry a resolver that still points
// at the first one.
struct Fonts {
  DatabaseHandle db = std::make_shared<FontDatabase>();
  FaceId layout{}, split{};
  FontResolver resolver;

  Fonts() {
    layout = load("layout.ttf");
    split = load("split.ttf");
    resolver.font_selector = [this](const FontRequest& r, DatabaseHandle&) -> std::optional<FaceId> {
      // Only the first family is looked at, and any name other than the two below counts as not
      // found, which is how the tests get a span without a face.
      if (r.families.empty()) return std::nullopt;
      if (r.families[0].name == "Vel Layout") return layout;
      if (r.families[0].name == "Vel Split") return split;
      return std::nullopt;
    };
    // With no fallback on offer, another face cannot slip in, and the advances come from the faces
    // named by the spans.
    resolver.fallback_selector = [](char32_t, std::span<const FaceId>, std::uint16_t,
                                    DatabaseHandle&) -> std::optional<FaceId> { return std::nullopt; };
  }
  FaceId load(const char* name) {
    auto ids = db->load_font_file(std::string(VEL_SVG_TEXT_FONTS) + "/" + name);
    EXPECT_TRUE(ids.ok()) << name;
    return ids.ok() ? ids.value().at(0) : FaceId{};
  }
};

FontRequest request(const char* family, std::uint16_t weight = 400) {
  FontRequest r;
  r.families = {fonts::Family::named(family)};
  r.weight = weight;
  return r;
}

// The range is in bytes and half-open: in "a日a" the ideograph takes three bytes, so it is span(1,
// 4).
TextSpan span(std::size_t start, std::size_t end, const char* family, float size = 20) {
  TextSpan s;
  s.start = start;
  s.end = end;
  s.font = request(family);
  s.font_size = size;
  return s;
}

std::vector<int> advances(const std::vector<Glyph>& gs) {
  std::vector<int> out;
  for (const Glyph& g : gs) out.push_back(g.x_advance);
  return out;
}

TEST(FontCache, ResolvesEachRequestOnceAndRetriesFailures) {
  Fonts f;
  int calls = 0;
  FontResolver counting = f.resolver;
  counting.font_selector = [&](const FontRequest& r, DatabaseHandle& db) {
    ++calls;
    // Forwards to the resolver in f rather than to counting, which would call this lambda again.
    return f.resolver.font_selector(r, db);
  };
  TextElement e;
  TextChunk c;
  c.text = "abc";
  c.spans = {span(0, 1, "Vel Layout"), span(1, 2, "Nowhere"), span(2, 3, "Vel Layout")};
  // The chunk appears twice, so there are four Vel Layout spans and two Nowhere spans: 1 call for
  // the cached face plus 2 for the failures makes 3.
  e.chunks = {c, c};
  FontCache cache = FontCache::for_element(e, counting, f.db, false);
  EXPECT_EQ(cache.size(), 1u);
  // Layout once; the unknown family is asked at each of its two spans.
  EXPECT_EQ(calls, 3);
  // The lookup uses a newly built request, so entries are matched by the request's values and not
  // by object identity.
  ASSERT_TRUE(cache.find(request("Vel Layout")));
  EXPECT_EQ(cache.find(request("Vel Layout"))->id, f.layout);
  EXPECT_FALSE(cache.find(request("Vel Layout", 700)));  // weight is part of the key
  EXPECT_FALSE(cache.find(request("Nowhere")));
}

TEST(ChunkClusters, LaterSpansOverwriteTheirBytes) {
  // "a日a": a at byte 0, the ideograph at 1..4, a at 4. The split face draws
  // the ideograph with two glyphs (400, 350), the layout face with one (1000);
  // their a advances are 700 and 500.
  struct Case {
    const char* name;
    std::vector<TextSpan> spans;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"one glyph replaces two", {span(0, 5, "Vel Split"), span(1, 4, "Vel Layout")}, {700, 1000, 700}},
      {"two glyphs replace one", {span(0, 5, "Vel Layout"), span(1, 4, "Vel Split")}, {500, 400, 350, 500}},
      {"only the span's bytes", {span(0, 5, "Vel Layout"), span(4, 5, "Vel Split")}, {500, 1000, 700}},
      {"each later span in turn",
       {span(0, 5, "Vel Layout"), span(0, 1, "Vel Split"), span(1, 4, "Vel Split")},
       {700, 400, 350, 500}},
      {"a span without a face shapes nothing", {span(0, 5, "Vel Layout"), span(1, 4, "Nowhere")}, {500, 1000, 500}},
      {"the first span with a face shapes all", {span(0, 1, "Nowhere"), span(1, 5, "Vel Split")}, {700, 400, 350, 700}},
  };
  for (const Case& c : cases) {
    Fonts f;
    TextElement e;
    TextChunk chunk;
    chunk.text = "a\u65E5a";
    chunk.spans = c.spans;
    e.chunks = {chunk};
    FontCache cache = FontCache::for_element(e, f.resolver, f.db, false);
    // In the first case the split face gives 700, 400, 350, 700; the second span then puts its
    // single 1000 in place of both glyphs at byte 1, leaving 700, 1000, 700. The count of glyphs
    // may change, so replacement has to go by byte range and not by position in the list.
    EXPECT_EQ(advances(combine_span_glyphs(chunk, cache, f.resolver, f.db)), c.expected) << c.name;
  }
  // The ideograph last in the text: the two-glyph cluster is followed by nothing.
  Fonts f;
  TextChunk chunk;
  chunk.text = "a\u65E5";
  chunk.spans = {span(0, 4, "Vel Split"), span(1, 4, "Vel Layout")};
  TextElement e;
  e.chunks = {chunk};
  FontCache cache = FontCache::for_element(e, f.resolver, f.db, false);
  // The first span gives 700, 400, 350, and both trailing glyphs must go although no later glyph
  // marks where their cluster ends.
  EXPECT_EQ(advances(combine_span_glyphs(chunk, cache, f.resolver, f.db)), (std::vector<int>{700, 1000}));
}

TEST(ChunkClusters, FormsClustersFromTheContainingSpan) {
  Fonts f;
  TextChunk chunk;
  chunk.text = "a\u65E5ab";  // b (byte 5) lies outside every span
  // The third span overlaps the other two with the same face, so the sizes alone reveal which span
  // a cluster was measured with.
  chunk.spans = {span(0, 1, "Vel Split", 10), span(1, 5, "Vel Split", 20), span(0, 5, "Vel Split", 40)};
  TextElement e;
  e.chunks = {chunk};
  FontCache cache = FontCache::for_element(e, f.resolver, f.db, false);
  std::vector<GlyphCluster> cs = chunk_clusters(chunk, cache, f.resolver, f.db);
  // The b has no containing span and therefore no size, so it forms no cluster: three clusters for
  // four characters.
  ASSERT_EQ(cs.size(), 3u);
  EXPECT_EQ(cs[0].byte_index, 0u);
  EXPECT_FLOAT_EQ(cs[0].width, 7);  // 700 at size 10
  EXPECT_EQ(cs[1].byte_index, 1u);
  EXPECT_EQ(cs[1].codepoint, U'\u65E5');
  // The widest of the two glyphs at size 20; both glyphs keep the cluster's size.
  EXPECT_FLOAT_EQ(cs[1].width, 8);
  // 400 * 20 / 1000 = 8 against 350 * 20 / 1000 = 7 for the second glyph; adding them up would
  // give 15.
  EXPECT_FLOAT_EQ(cs[1].advance, 8);
  // At size 20 with 1000 units per em, these match 800 units above the baseline and 200 below, the
  // descent being negative.
  EXPECT_FLOAT_EQ(cs[1].ascent, 16);
  EXPECT_FLOAT_EQ(cs[1].descent, -4);
  ASSERT_EQ(cs[1].glyphs.size(), 2u);
  EXPECT_EQ(cs[1].glyphs[0].glyph_transform, Transform{});
  // The offset is the first glyph's advance in unscaled font units; scaled to size 20 it would be
  // 8.
  EXPECT_EQ(cs[1].glyphs[1].glyph_transform, Transform::translate(400, 0));
  EXPECT_FLOAT_EQ(cs[1].glyphs[1].font_size, 20);
  EXPECT_EQ(cs[1].glyphs[1].units_per_em, 1000);
  EXPECT_EQ(cs[1].glyphs[1].font, f.split);
  EXPECT_EQ(cs[1].glyphs[1].text, "\u65E5");
  EXPECT_EQ(cs[2].byte_index, 4u);
  // 700 * 20 / 1000 = 14, where size 40 would give 28.
  EXPECT_FLOAT_EQ(cs[2].width, 14);  // the first span that contains it is size 20, not 40
  for (const GlyphCluster& c : cs) {
    EXPECT_TRUE(c.visible);
    EXPECT_FALSE(c.has_relative_shift);
    EXPECT_TRUE(c.transform.is_identity());
    EXPECT_TRUE(c.path_transform.is_identity());
  }
}

TEST(Shaping, SmallCapsAndKerningFeatures) {
  Fonts f;
  auto font = load_font(*f.db, f.layout, 400, false);
  ASSERT_TRUE(font);
  // Kerning shows up in the advance of the first glyph of the pair: x drops from 500 to 400 while
  // a keeps its 500. Small caps swap the a for another glyph before kerning applies, so the pair
  // no longer matches and x stays at 500.
  struct Case {
    const char* text;
    bool small_caps, kerning;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"a", false, true, {500}},
      {"a", true, true, {450}},       // a.sc
      {"xa", false, true, {400, 500}},  // the pair x a is kerned by -100
      {"xa", false, false, {500, 500}},
      {"xa", true, true, {500, 450}},   // the kerning pair names the plain a
  };
  for (const Case& c : cases) {
    auto gs = shape_text_with_font(c.text, font, c.small_caps, c.kerning, *f.db);
    ASSERT_TRUE(gs) << c.text;
    EXPECT_EQ(advances(*gs), c.expected) << c.text << " smcp=" << c.small_caps << " kern=" << c.kerning;
  }
}

}  // namespace
}  // namespace vel::svg_text
