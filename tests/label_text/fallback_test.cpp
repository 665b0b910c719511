#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "fonts/builtin_fonts.h"
#include "label_text/drawing.h"
#include "label_text/runs.h"
#include "overlay/label_notes.h"
#include "test_fonts.h"

using namespace vel;
using namespace vel::label_text;
using fonts::LabelDonor;

namespace {

const std::string kNotoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

std::shared_ptr<const LabelDonor> donor_of(const fonts::SharedBytes& bytes, std::uint32_t index = 0,
                                           bool emboldens = false) {
    auto d = std::make_shared<LabelDonor>();
    d->data = bytes;
    d->index = index;
    d->preview_emboldens = emboldens;
    return d;
}

// A donor table by character, counting the calls, as the host would answer.
struct Donors {
    std::map<char32_t, std::shared_ptr<const LabelDonor>> table;
    std::atomic<int> calls{0};
    DonorLookup lookup() {
        return [this](const fonts::SharedBytes&, std::uint16_t, std::uint8_t, std::span<const char32_t> chars) {
            ++calls;
            std::vector<std::shared_ptr<const LabelDonor>> out;
            for (char32_t c : chars) {
                auto it = table.find(c);
                out.push_back(it == table.end() ? nullptr : it->second);
            }
            return out;
        };
    }
};

class Fallback : public ::testing::Test {
protected:
    void SetUp() override {
        ctx_.options.engine = fonts::PreviewEngine::WebKit;
        ctx_.donors = donors_.lookup();
        inter_ = *make_label_font(fonts::bundled_fonts()[0].regular, 400, &ctx_, 0);
        overlay::reset_label_notes();
    }
    Donors donors_;
    LabelContext ctx_;
    LabelFont inter_;
};

// 東 and 京 share one donor and one sub-piece; "Café " stays with the face.
TEST_F(Fallback, OneSharedDonorForACjkWord) {
    auto cjk = donor_of(read_font(kNotoCjk));
    donors_.table = {{U'東', cjk}, {U'京', cjk}};
    std::string text = "Caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC";
    auto fb = LabelFallback::make(text, inter_);
    EXPECT_EQ(fb.map, (std::vector<std::pair<char32_t, unsigned>>{{U'京', 1}, {U'東', 1}}));
    ASSERT_EQ(fb.donors.size(), 1u);

    ShapedText st = shape_label(text, inter_, 20);
    EXPECT_EQ(st.slots, (std::vector<unsigned>{0, 0, 0, 0, 0, 1, 1}));
    ASSERT_EQ(st.donors.size(), 1u);
    EXPECT_TRUE(st.donors[0]->data.same_object(cjk->data));
    // The donor's own advances: CJK ideographs are one em wide.
    EXPECT_NEAR(st.width, shape_label("Caf\xC3\xA9 ", inter_, 20).width + 40.0f, 0.01f);
    EXPECT_TRUE(overlay::label_notes().missing_chars.empty());
}

// The same shared bytes (and index, and emboldening) are one donor; the same
// file read twice is two.
TEST_F(Fallback, DonorIdentityDecidesTheSlots) {
    auto bytes = read_font(kNotoCjk);
    donors_.table = {{U'東', donor_of(bytes)}, {U'京', donor_of(bytes)}, {U'語', donor_of(read_font(kNotoCjk))},
                     {U'日', donor_of(bytes, 0, true)}};
    auto fb = LabelFallback::make("\xE6\x9D\xB1\xE4\xBA\xAC\xE8\xAA\x9E\xE6\x97\xA5", inter_);
    // Sorted by character: 京 U+4EAC, 日 U+65E5, 東 U+6771, 語 U+8A9E.
    EXPECT_EQ(fb.map, (std::vector<std::pair<char32_t, unsigned>>{{U'京', 1}, {U'日', 2}, {U'東', 1}, {U'語', 3}}));
    EXPECT_EQ(fb.donors.size(), 3u);
}

TEST_F(Fallback, CoveredTextAsksForNothing) {
    for (const char* t : {"", "Main St", "\x01\x7f"}) {
        auto fb = LabelFallback::make(t, inter_);
        EXPECT_TRUE(fb.map.empty());
        EXPECT_TRUE(fb.donors.empty());
    }
    EXPECT_EQ(donors_.calls.load(), 0);
    ShapedText st = shape_label("Main St", inter_, 20);
    EXPECT_TRUE(st.slots.empty());
}

// e + U+0301 where the face lacks U+0301: WebKit gives the whole cluster to
// a donor that has both characters.
TEST_F(Fallback, CombiningMarkTakesItsWholeCluster) {
    auto fixture = *make_label_font(fixture_font("metrics_hhea.ttf"), 400, &ctx_, 0);  // only 'a' and space
    auto dejavu_bytes = read_font(kDejaVuSans);
    donors_.table = {{U'\u0301', donor_of(dejavu_bytes)}};
    ShapedText st = shape_label("aa\xCC\x81 a", fixture, 20);
    auto dejavu = HbFont::make(dejavu_bytes, 0, {});
    ASSERT_EQ(st.slots.size(), st.glyphs.size());
    // First 'a' alone: the face; "a + ◌́": the donor; " a": the face.
    EXPECT_EQ(st.slots.front(), 0u);
    EXPECT_EQ(st.slots.back(), 0u);
    EXPECT_EQ(st.slots[1], 1u);
    // The donor composes the pair into its precomposed glyph.
    EXPECT_EQ(st.glyphs[1].id, *dejavu->glyph_of(U'\u00E1'));
    EXPECT_TRUE(overlay::label_notes().missing_chars.empty());
}

// Without a donor the character is missing. A donor whose face does not
// read covers nothing: the cluster stays with the label face and is missing.
TEST_F(Fallback, NoDonorAndUnreadableDonor) {
    std::string heb = "\xD7\x90";
    for (bool unreadable : {false, true}) {
        overlay::reset_label_notes();
        donors_.table.clear();
        if (unreadable)
            donors_.table = {{U'\u05D0', donor_of(fonts::SharedBytes(std::vector<std::uint8_t>(40, 1)))}};
        ShapedText st = shape_label("a" + heb, inter_, 20);
        ASSERT_EQ(st.glyphs.size(), 2u);
        EXPECT_EQ(st.glyphs[1].id, 0);
        EXPECT_EQ(overlay::label_notes().missing_chars, U"\u05D0");
        EXPECT_EQ(st.donors.size(), 0u);
    }
}

// An emoji from a colour-bitmap face: laid out with its advance but never
// drawn, and noted. A donor the preview emboldens notes fallback_not_bold
// when one of its glyphs is drawn.
TEST_F(Fallback, ColourGlyphsAndSyntheticBoldNotes) {
    auto emoji = donor_of(read_font(kNotoEmoji));
    auto hebrew = donor_of(read_font(kNotoHebrew), 0, true);
    donors_.table = {{U'\U0001F600', emoji}, {U'\u05D0', hebrew}};
    ShapedText st = shape_label("\xF0\x9F\x98\x80", inter_, 20);
    EXPECT_GT(st.width, 10.0f);
    codec::Image canvas = codec::Image::blank(60, 40);
    draw_text_at(canvas, st, 30, raster::pack_rgba(0, 0, 0, 255), inter_, 5, 20);
    EXPECT_TRUE(overlay::label_notes().glyph_not_drawn);
    EXPECT_FALSE(overlay::label_notes().fallback_not_bold);
    EXPECT_TRUE(std::all_of(canvas.pixels.begin(), canvas.pixels.end(), [](auto v) { return v == 0; }));

    overlay::reset_label_notes();
    ShapedText heb = shape_label("\xD7\x90", inter_, 20);
    draw_text_at(canvas, heb, 30, raster::pack_rgba(0, 0, 0, 255), inter_, 5, 20);
    EXPECT_TRUE(overlay::label_notes().fallback_not_bold);
    EXPECT_FALSE(overlay::label_notes().glyph_not_drawn);
    EXPECT_TRUE(std::any_of(canvas.pixels.begin(), canvas.pixels.end(), [](auto v) { return v != 0; }));
}

// A donor with a monochrome bitmap strike at 24 ppem, at that size and
// another: WebKitGTK never draws the strike, so a glyph with only an image
// draws nothing and is noted, while a glyph with an outline (with or without
// an image) draws that outline, unnoted.
TEST_F(Fallback, BitmapStrikeGlyphsFollowWebKit) {
    auto strike = donor_of(fixture_font("bitmap_strike_24.ttf"));
    donors_.table = {{U'\u23BA', strike}, {U'\u23BB', strike}, {U'\u23BC', strike}};
    struct Case {
        const char* text;
        bool drawn, noted;
    };
    const Case cases[] = {
        {"\xE2\x8E\xBA", false, true},   // image only
        {"\xE2\x8E\xBB", true, false},   // outline only
        {"\xE2\x8E\xBC", true, false},   // outline and image
    };
    for (float size : {24.0f, 12.0f})
        for (const auto& c : cases) {
            overlay::reset_label_notes();
            ShapedText st = shape_label(c.text, inter_, size);
            ASSERT_EQ(st.donors.size(), 1u) << c.text;
            EXPECT_GT(st.width, 0.0f);
            codec::Image canvas = codec::Image::blank(40, 40);
            draw_text_at(canvas, st, 30, raster::pack_rgba(0, 0, 0, 255), inter_, 5, size);
            const bool drawn = std::any_of(canvas.pixels.begin(), canvas.pixels.end(), [](auto v) { return v != 0; });
            EXPECT_EQ(drawn, c.drawn) << size << " " << c.text;
            EXPECT_EQ(overlay::label_notes().glyph_not_drawn, c.noted) << size << " " << c.text;
        }
    // The glyph with both is the outline's box (100..400 x 100..500 units).
    auto font = donor_font(*strike, 400, fonts::PreviewEngine::WebKit);
    auto placed = donor_glyph(*strike, font.get(), 3, 24, 400, 0);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->min_x, 2);
    EXPECT_EQ(placed->max_x, 10);
    EXPECT_EQ(placed->min_y, -12);
    EXPECT_EQ(placed->max_y, -2);
}

// A donor whose own outlines are absent draws through its outline callback.
TEST_F(Fallback, DonorOutlineCallback) {
    auto d = std::make_shared<LabelDonor>();
    d->data = read_font(kNotoHebrew);
    std::atomic<int> asked{0};
    d->outline = [&](std::uint16_t weight, std::uint16_t) -> std::optional<fonts::GlyphOutline> {
        ++asked;
        EXPECT_EQ(weight, 400);
        fonts::GlyphOutline o;
        using V = fonts::OutlineSegment::Verb;
        o.segments = {{V::Move, {0, 0}}, {V::Line, {500, 0}}, {V::Line, {500, 500}}, {V::Close, {}}};
        return o;
    };
    auto placed = donor_glyph(*d, nullptr, 5, 20, 400, 0.25f);
    ASSERT_TRUE(placed);
    EXPECT_EQ(asked.load(), 1);
    // 500 units of a 1000-unit em at 20 px = 10 px wide, 10 px high, from x 0.25.
    EXPECT_EQ(placed->min_x, 0);
    EXPECT_EQ(placed->max_x, 11);
    EXPECT_EQ(placed->min_y, -10);
    EXPECT_EQ(placed->max_y, 0);
}

}  // namespace
