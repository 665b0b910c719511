/*
 * Checks text shaping, first with a single face and then with other faces filling in missing
 * characters, against test fonts whose advances are known. A test builds a Fixture, which loads
 * the faces into a database, and resolves its base font from that same database. The glyphs that
 * come back are reduced to Shaped records, so one comparison covers order, byte ranges, advances
 * and missing glyphs. The fallback tests put their own selector into the resolver to count its
 * calls, and create a Warnings object before shaping to capture what is reported.
 */
#include "svg_text/shaping.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "svg_text/log.h"

namespace vel::svg_text {
namespace {

// With false only the letters face is loaded, so snow and house keep default ids and nothing in
// the database can stand in for a missing character.
struct Fixture {
  DatabaseHandle db = std::make_shared<FontDatabase>();
  FaceId letters{}, snow{}, house{};

  explicit Fixture(bool with_fallbacks = true) {
    letters = load("letters.ttf");
    if (with_fallbacks) {
      snow = load("snow.ttf");
      house = load("house.ttf");
    }
  }
  // An ASSERT macro would not compile here because it returns without a value, so a failed load is
  // recorded and the test goes on with a default id.
  FaceId load(const char* name) {
    auto ids = db->load_font_file(std::string(VEL_SVG_TEXT_FONTS) + "/" + name);
    EXPECT_TRUE(ids.ok()) << name;
    return ids.ok() ? ids.value().at(0) : FaceId{};
  }
  std::shared_ptr<const ResolvedFont> font(FaceId id) const { return load_font(*db, id, 400, false); }
};

// The sink captures this and is global, so the destructor must reset it; otherwise a later warning
// would write into a destroyed vector.
struct Warnings {
  std::vector<std::string> lines;
  Warnings() { set_warning_sink([this](std::string_view m) { lines.emplace_back(m); }); }
  ~Warnings() { set_warning_sink({}); }
};

// A glyph with id 0 is the font's missing glyph, yet it still has an advance, so missing is kept
// apart from advance.
struct Shaped {
  std::size_t byte, len;
  int advance;
  bool missing;
  friend bool operator==(const Shaped&, const Shaped&) = default;
};
std::vector<Shaped> summary(const std::vector<Glyph>& gs) {
  std::vector<Shaped> out;
  for (const auto& g : gs) out.push_back({g.byte_index, g.cluster_length, g.x_advance, g.id == 0});
  return out;
}
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Shaped.
void PrintTo(const Shaped& s, std::ostream* os) {
  *os << "{" << s.byte << "," << s.len << "," << s.advance << "," << s.missing << "}";
}

TEST(ShapeTextWithFont, RunsInVisualOrderAndKeepsEveryParagraph) {
  Fixture fx(false);
  auto f = fx.font(fx.letters);
  ASSERT_TRUE(f);
  struct Case {
    const char* name;
    std::string text;
    std::vector<Shaped> want;
  } cases[] = {
      {"plain", "ab", {{0, 1, 500, false}, {1, 1, 600, false}}},
      // Hebrew alef, bet after "ab": the right-to-left run comes reversed, each
      // cluster two bytes long.
      {"mixed directions", "ab\xD7\x90\xD7\x91",
       {{0, 1, 500, false}, {1, 1, 600, false}, {4, 2, 500, true}, {2, 2, 500, true}}},
      {"paragraph separator", "a\xE2\x80\xA9" "b", {{0, 1, 500, false}, {1, 3, 500, true}, {4, 1, 600, false}}},
      {"line feed between paragraphs", "a\nb", {{0, 1, 500, false}, {1, 1, 500, true}, {2, 1, 600, false}}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    // Empty text must give a result that holds no glyphs, which differs from the absent result for
    // an unknown face below.
    auto g = shape_text_with_font(c.text, f, false, true, *fx.db);
    ASSERT_TRUE(g) << c.name;
    EXPECT_EQ(summary(*g), c.want) << c.name;
  }
  auto g = shape_text_with_font("ab", f, false, true, *fx.db);
  EXPECT_EQ((*g)[1].text, "b");
  EXPECT_EQ((*g)[1].font, f);

  // A face the database does not know shapes nothing.
  auto stranger = std::make_shared<ResolvedFont>(*f);
  // Only the id differs from the working font, so the refusal comes from the database lookup.
  stranger->id = FaceId{9999};
  EXPECT_FALSE(shape_text_with_font("ab", stranger, false, true, *fx.db));
  EXPECT_FALSE(shape_text_with_font("ab", nullptr, false, true, *fx.db));
}

TEST(ShapeWithFallback, ReplacesMissingClustersFaceByFace) {
  Fixture fx;
  Warnings w;
  int calls = 0;
  FontResolver r = FontResolver::defaults();
  // Copied before the member is replaced; calling the member from inside the wrapper would recurse
  // without end.
  auto inner = r.fallback_selector;
  r.fallback_selector = [&](char32_t c, std::span<const FaceId> used, std::uint16_t wt, DatabaseHandle& db) {
    ++calls;
    return inner(c, used, wt, db);
  };
  // a (letters 500), snowman (snow 900), b (letters 600), house (house 1000)
  auto g = shape_with_fallback("a\xE2\x98\x83" "b\xF0\x9F\x8F\xA0", fx.font(fx.letters), false, true, r, fx.db);
  std::vector<Shaped> want{{0, 1, 500, false}, {1, 3, 900, false}, {4, 1, 600, false}, {5, 4, 1000, false}};
  EXPECT_EQ(summary(g), want);
  ASSERT_EQ(g.size(), 4u);
  EXPECT_EQ(g[1].font->id, fx.snow);
  EXPECT_EQ(g[3].font->id, fx.house);
  EXPECT_EQ(g[0].font->id, fx.letters);  // the snow face has an 'a' too; the base keeps it
  for (const auto& l : w.lines) EXPECT_EQ(l.find("No fonts"), std::string::npos) << l;

  // Covered text: shaped once, no selector call.
  calls = 0;
  shape_with_fallback("ab", fx.font(fx.letters), false, true, r, fx.db);
  EXPECT_EQ(calls, 0);
}

TEST(ShapeWithFallback, CharactersWithoutAnyFaceAreAskedForOnceAndReported) {
  Fixture fx(false);
  Warnings w;
  int calls = 0;
  FontResolver r = FontResolver::defaults();
  auto inner = r.fallback_selector;
  r.fallback_selector = [&](char32_t c, std::span<const FaceId> used, std::uint16_t wt, DatabaseHandle& db) {
    ++calls;
    return inner(c, used, wt, db);
  };
  auto g = shape_with_fallback("a\xE2\x98\x83" "b\xE2\x98\x83", fx.font(fx.letters), false, true, r, fx.db);
  EXPECT_EQ(summary(g).size(), 4u);
  EXPECT_TRUE(g[1].id == 0 && g[3].id == 0);
  // One question covers both snowmen, at bytes 1 and 5, but each of the two clusters gets its own
  // warning.
  EXPECT_EQ(calls, 1);
  std::vector<std::string> want(2, "No fonts with a \xE2\x98\x83/U+2603 character were found.");
  EXPECT_EQ(w.lines, want);
}

TEST(ShapeWithFallback, ASelectorThatRepeatsAUsedFaceCannotLoopForever) {
  Fixture fx;
  Warnings w;
  int calls = 0;
  FontResolver r;
  // Breaks the selector rule: always the snow face, which lacks the house.
  r.fallback_selector = [&](char32_t, std::span<const FaceId>, std::uint16_t, DatabaseHandle&) {
    ++calls;
    return std::optional<FaceId>(fx.snow);
  };
  auto g = shape_with_fallback("a\xF0\x9F\x8F\xA0", fx.font(fx.letters), false, true, r, fx.db);
  ASSERT_EQ(g.size(), 2u);
  // The snow face did not help, so the house keeps its missing glyph.
  EXPECT_EQ(g[1].id, 0);
  // faces (3) + distinct characters (2) + 1 passes at most, each asking at most twice
  EXPECT_LE(calls, 2 * 6);
}

}  // namespace
}  // namespace vel::svg_text
