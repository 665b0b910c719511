/*
 * Checks the glyph-level steps of text shaping: grouping glyphs into clusters, merging a fallback
 * shaping into the base one, placing bitmap glyphs and decoding a character. Glyph lists are built
 * from small triples and mostly compared by id alone, so each case shows which shaping a glyph
 * came from. Byte indexes into the text link the two shapings, since their glyph counts may
 * differ.
 */
#include "svg_text/glyphs.h"

#include <gtest/gtest.h>

#include <bit>

namespace vel::svg_text {
namespace {

// Glyph list from (byte_index, cluster_length, id) triples.
struct G {
  std::size_t byte, len;
  std::uint16_t id;
};
// Fields not set here keep their defaults, so these lists suit only code that looks at clusters
// and ids.
std::vector<Glyph> glyphs(std::initializer_list<G> gs) {
  std::vector<Glyph> out;
  for (const auto& g : gs) {
    Glyph x;
    x.byte_index = g.byte;
    x.cluster_length = g.len;
    x.id = g.id;
    out.push_back(x);
  }
  return out;
}
std::vector<std::uint16_t> ids(const std::vector<Glyph>& gs) {
  std::vector<std::uint16_t> out;
  for (const auto& g : gs) out.push_back(g.id);
  return out;
}

TEST(ClusterSpans, GroupsEqualByteIndexesAndTakesTheLongestLength) {
  // a, a three-glyph cluster (lengths 0, 0, 3), then a right-to-left pair (byte order falling)
  auto spans = cluster_spans(glyphs({{0, 1, 5}, {1, 0, 6}, {1, 0, 7}, {1, 3, 8}, {6, 2, 9}, {4, 2, 10}}));
  // Each entry is a glyph range followed by a byte range. The middle cluster covers bytes 1..4
  // because the longest length, 3, counts, whichever glyph carries it. Output follows glyph order,
  // so the last two byte ranges run backwards.
  std::vector<ClusterSpan> want{{0, 1, 0, 1}, {1, 4, 1, 4}, {4, 5, 6, 8}, {5, 6, 4, 6}};
  EXPECT_EQ(spans, want);
  EXPECT_TRUE(cluster_spans({}).empty());
}

TEST(MergeFallbackClusters, ReplacesOnlyMarkedGroupsThatBothShapingsAgreeOn) {
  struct Case {
    const char* name;
    std::vector<Glyph> base, fallback;
    // Byte indexes of base clusters to replace, not positions in the glyph list.
    std::vector<std::size_t> marks;
    std::vector<std::uint16_t> want;
  };
  // "a☃b": a at 0, the snowman at 1..4, b at 4
  const auto snow_base = glyphs({{0, 1, 1}, {1, 3, 0}, {4, 1, 2}});
  const auto snow_fb = glyphs({{0, 1, 10}, {1, 3, 11}, {4, 1, 12}});
  // Clusters are matched by the bytes they cover. The ligature covers bytes 0..2, so it may come
  // in only if both base clusters under it are marked. In the last case 40 covers 0..1 against the
  // base's 0..2 and is dropped, while 41 covers 2..4 on both sides and is used.
  const Case cases[] = {
      {"only the marked snowman takes the fallback glyph", snow_base, snow_fb, {1}, {1, 11, 2}},
      {"nothing marked", snow_base, snow_fb, {}, {1, 0, 2}},
      {"fallback missing the glyph keeps base", snow_base, glyphs({{0, 1, 10}, {1, 3, 0}, {4, 1, 12}}), {1},
       {1, 0, 2}},
      {"empty fallback shaping keeps base", snow_base, {}, {1}, {1, 0, 2}},
      {"fallback cluster of two glyphs comes in whole", snow_base,
       glyphs({{0, 1, 10}, {1, 0, 20}, {1, 3, 21}, {4, 1, 12}}), {1}, {1, 20, 21, 2}},
      {"ligature over two marked base clusters replaces both", glyphs({{0, 1, 0}, {1, 1, 0}, {2, 1, 3}}),
       glyphs({{0, 2, 30}, {2, 1, 31}}), {0, 1}, {30, 3}},
      {"ligature with only one base cluster marked keeps both", glyphs({{0, 1, 0}, {1, 1, 0}, {2, 1, 3}}),
       glyphs({{0, 2, 30}, {2, 1, 31}}), {0}, {0, 0, 3}},
      {"a group whose bytes the fallback covers differently keeps base; the next one matches",
       glyphs({{0, 2, 0}, {2, 2, 0}}), glyphs({{0, 1, 40}, {2, 2, 41}}), {0, 2}, {0, 41}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ids(merge_fallback_clusters(c.base, c.fallback, c.marks)), c.want) << c.name;
  }
}

TEST(PositionedGlyph, SbixBitmapsSitOnTheBaselineByTheirOffsets) {
  PositionedGlyph g;
  g.font_size = 20;
  g.units_per_em = 1000;
  // A font-unit offset becomes -y_min * 20 / 1000, so -100 gives 2 and 50 gives -1. At zero or a
  // tiny denormal a default of 0.128 of the font size is used instead, here 2.56.
  struct Case {
    float y_min;
    float shift_y;
  } cases[] = {{0, 0.128f * 20}, {std::bit_cast<float>(3u), 0.128f * 20}, {-100, 2}, {50, -1}};
  for (const auto& c : cases) {
    // bitmap 40 px high at 40 ppem: scale 0.5; pixel (0, 0) is its top left
    Transform t = g.sbix_transform(0, 0, -200, c.y_min, 40, 40);
    Point p = t.apply({0, 0});
    EXPECT_NEAR(p.x, 4, 1e-5) << c.y_min;  // 20 * 200 / 1000
    // The bitmap is 40 * 0.5 = 20 high and stands on the baseline, so its top is at -20 before the
    // shift.
    EXPECT_NEAR(p.y, -20 + c.shift_y, 1e-5) << c.y_min;
  }
  // The glyph, cluster and span transforms follow, in this order.
  g.glyph_transform = Transform::translate(100, 0);
  g.cluster_transform = Transform::scale(2, 2);
  g.span_transform = Transform::translate(0, 7);
  // At 20 ppem the scale is 1 and height 0 leaves just the shift of 2.
  Point p = g.sbix_transform(0, 0, 0, -100, 20, 0).apply({0, 0});
  EXPECT_NEAR(p.x, 200, 1e-4);
  // The shift is doubled by the cluster and then moved by the span; swapping those two would give
  // (2 + 7) * 2 = 18.
  EXPECT_NEAR(p.y, 2 * 2 + 7, 1e-4);
}

TEST(CharAt, DecodesOneCharacterAndRejectsMalformedBytes) {
  struct Case {
    std::string text;
    // Byte offset where decoding starts. An offset at the end of the text gives 0, which keeps it
    // distinct from the 0xFFFD of malformed bytes.
    std::size_t byte;
    char32_t want;
  } cases[] = {
      {"a", 0, U'a'},
      {"\xC3\xA9", 0, U'é'},
      {"a\xE2\x98\x83", 1, U'☃'},
      {"\xF0\x9F\x8F\xA0", 0, U'🏠'},
      {"\xF0\x9F\x8F", 0, 0xFFFD},   // truncated
      {"\x98\x83", 0, 0xFFFD},       // continuation byte
      {"\xC0\xAF", 0, 0xFFFD},       // overlong
      {"\xED\xA0\x80", 0, 0xFFFD},   // surrogate
      {"\xF4\x90\x80\x80", 0, 0xFFFD},  // above U+10FFFF
      {"ab", 2, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(char_at(c.text, c.byte), c.want) << c.text;
}

}  // namespace
}  // namespace vel::svg_text
