#include <gtest/gtest.h>

#include <numeric>

#include "fonts/builtin_fonts.h"
#include "label_text/runs.h"
#include "overlay/label_notes.h"
#include "test_fonts.h"

using namespace vel;
using namespace vel::label_text;
using fonts::PreviewEngine;

namespace {

TEST(CssNowrapText, CollapsesLikeTheWebView) {
    struct Case {
        const char* in;
        bool cr_is_space, keep;
        const char* out;
    };
    const Case cases[] = {
        {"  Main\t\tSt\n", false, false, "Main St"},
        {"  Main\t\tSt\n", false, true, "Main St "},
        {"a \r b", false, false, "a  b"},  // WebKit: CR invisible but splits the run
        {"a \r b", true, false, "a b"},
        {"a\rb", false, false, "ab"},
        {"a\rb", true, false, "a b"},
        {"", false, true, ""},
        {" \t\n ", false, true, ""},
        {"a\xC2\xA0\xC2\xA0" "b\xE2\x80\x83" "c", false, false, "a\xC2\xA0\xC2\xA0" "b\xE2\x80\x83" "c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(css_nowrap_text(c.in, c.cr_is_space, c.keep), c.out) << '"' << c.in << '"';
}

TEST(WebkitRuns, CutsAfterAndBefore) {
    auto shaping = [](std::string_view t) { return webkit_runs(t, shaping_break_after(), {}); };
    auto measuring = [](std::string_view t) {
        return webkit_runs(t, measuring_break_after(), measuring_break_before());
    };
    using V = std::vector<std::string_view>;
    EXPECT_EQ(shaping("AV AV"), (V{"AV ", "AV"}));
    EXPECT_EQ(shaping("well-known"), (V{"well-known"}));
    EXPECT_EQ(measuring("well-known"), (V{"well-", "known"}));
    EXPECT_EQ(measuring("a\xE2\x80\x94" "b"), (V{"a", "\xE2\x80\x94", "b"}));           // em dash both sides
    EXPECT_EQ(measuring("x\xC2\xAD" "y"), (V{"x", "\xC2\xAD", "y"}));                   // soft hyphen both sides
    EXPECT_EQ(measuring("it\xC2\xB4s"), (V{"it", "\xC2\xB4s"}));                        // acute accent: before only
    EXPECT_EQ(measuring("1\xE2\x80\x87" "000\xE2\x80\x91" "2"), (V{"1\xE2\x80\x87" "000\xE2\x80\x91" "2"}));  // figure space, NB hyphen
    EXPECT_EQ(measuring("  "), (V{" ", " "}));
    EXPECT_EQ(measuring("\xE2\x80\x94"), (V{"\xE2\x80\x94"}));  // never a cut before the first character
    EXPECT_TRUE(measuring("").empty());
    EXPECT_EQ(measuring_break_after().size(), 23u);
    EXPECT_EQ(measuring_break_before().size(), 4u);
}

TEST(LineRuns, LevelsAndCutsStayInsideSpans) {
    const std::string heb = "\xD7\x90\xD7\x91\xD7\x92";  // alef bet gimel
    std::vector<std::string> spans = {"Shop " + heb + " 12 def"};
    auto levels = line_levels(spans[0]);
    auto runs = cut_runs(spans, levels);
    // The space after the Hebrew sits between R and a number (treated as R):
    // level 1; the digits climb to 2; " def" is back at 0.
    EXPECT_EQ(runs, (std::vector<LineRun>{{0, 5, 0, 0}, {5, 12, 0, 1}, {12, 14, 0, 2}, {14, 18, 0, 0}}));

    // A Hebrew span alone still sits in a left-to-right paragraph.
    std::vector<std::string> alone = {heb};
    auto r = cut_runs(alone, line_levels(alone[0]));
    EXPECT_EQ(r, (std::vector<LineRun>{{0, 6, 0, 1}}));

    // The same level never joins two spans, and empty spans give no run.
    std::vector<std::string> two = {"ab", "", "cd"};
    auto r2 = cut_runs(two, line_levels("abcd"));
    EXPECT_EQ(r2, (std::vector<LineRun>{{0, 2, 0, 0}, {0, 2, 2, 0}}));
}

class ShapeInter : public ::testing::Test {
protected:
    void SetUp() override {
        ctx_.options.engine = PreviewEngine::WebKit;
        blink_.options.engine = PreviewEngine::Blink;
        const auto& inter = fonts::bundled_fonts()[0];
        font_ = *make_label_font(inter.regular, 400, &ctx_, 0);
        blink_font_ = *make_label_font(inter.regular, 400, &blink_, 0);
        overlay::reset_label_notes();
    }
    float width(const std::string& t, const LabelFont& f) { return shape_label(t, f, 20).width; }
    LabelContext ctx_, blink_;
    LabelFont font_, blink_font_;
};

// WebKit shapes "AV " and "AV" apart: no kerning across the space, kerning
// inside each pair. Blink shapes the whole run.
TEST_F(ShapeInter, WordsAreShapedApartInWebKit) {
    ShapedText st = shape_label("AV AV", font_, 20);
    ASSERT_EQ(st.glyphs.size(), 5u);
    EXPECT_FLOAT_EQ(st.width, width("AV ", font_) + width("AV", font_));
    EXPECT_FLOAT_EQ(st.glyphs[3].x, width("AV ", font_));
    // Kerning pulls V towards A: closer than A's own advance.
    float a_alone = width("A", font_);
    EXPECT_LT(st.glyphs[1].x, a_alone - 0.3f);
    EXPECT_FLOAT_EQ(st.glyphs[4].x - st.glyphs[3].x, st.glyphs[1].x);
    EXPECT_TRUE(st.slots.empty());
    EXPECT_TRUE(st.donors.empty());
    EXPECT_TRUE(overlay::label_notes().label_text_drawn);
}

// "well-known" is shaped as one piece but measured as "well-" + "known".
TEST_F(ShapeInter, MeasuringPiecesGiveTheWidth) {
    ShapedText st = shape_label("well-known", font_, 20);
    EXPECT_FLOAT_EQ(st.width, width("well-", font_) + width("known", font_));
    // The positions are those of the one piece.
    LineSpan span;
    span.text = "well-known";
    span.face = &font_;
    span.size = 20;
    auto piece = span.shape(span.text, false);
    ASSERT_EQ(piece.size(), st.glyphs.size());
    float pen = 0;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        EXPECT_FLOAT_EQ(st.glyphs[i].x, pen + piece[i].dx);
        pen += piece[i].advance;
    }
}

// Spans are laid out from their own starts, with their leads between them.
TEST_F(ShapeInter, SpansWithLeads) {
    std::vector<LineSpan> spans(2);
    spans[0].text = "Main";
    spans[1].text = "1.2 km";
    for (auto& s : spans) {
        s.face = &font_;
        s.size = 20;
        s.fallback = LabelFallback::make(s.text, font_);
    }
    spans[0].lead = 3;
    spans[1].lead = 8;
    auto out = shape_line(std::move(spans));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(out[0].width, width("Main", font_));
    EXPECT_FLOAT_EQ(out[1].width, width("1.2 km", font_));
    EXPECT_FLOAT_EQ(out[0].glyphs[0].x, 0.0f);
    EXPECT_FLOAT_EQ(out[1].glyphs[0].x, 0.0f);
}

// Characters the face lacks (with no substitutes) are recorded once each;
// white space and joiners never; an empty line draws nothing.
TEST_F(ShapeInter, MissingCharactersAreNotedOnce) {
    // U+0378 is unassigned; U+2028 (line separator) is white space.
    shape_label("a\xCD\xB8" "b\xCD\xB8\xE2\x80\x8D\xE2\x80\xA8" "c", font_, 20);
    EXPECT_EQ(overlay::label_notes().missing_chars, U"\u0378");
    overlay::reset_label_notes();
    std::vector<LineSpan> empty(2);
    for (auto& s : empty) s.face = &font_;
    auto out = shape_line(std::move(empty));
    EXPECT_EQ(out.size(), 2u);
    EXPECT_FALSE(overlay::label_notes().label_text_drawn);
}

// A right-to-left run inside a Latin line: glyphs in visual order, and the
// Latin after it starts after the run's width. DejaVu Sans has Hebrew.
TEST(ShapeLine, RightToLeftRunInLatinLine) {
    LabelContext ctx;
    auto dejavu = make_label_font(read_font(kDejaVuSans), 400, &ctx, 0);
    ASSERT_TRUE(dejavu);
    const std::string heb = "\xD7\x90\xD7\x91\xD7\x92";
    ShapedText line = shape_label("ab " + heb + " cd", *dejavu, 20);
    ShapedText alone = shape_label(heb, *dejavu, 20);
    ASSERT_EQ(alone.glyphs.size(), 3u);
    // Visual order: gimel, bet, alef.
    EXPECT_EQ(alone.glyphs[0].id, *dejavu->font->glyph_of(U'\u05D2'));
    EXPECT_EQ(alone.glyphs[2].id, *dejavu->font->glyph_of(U'\u05D0'));
    float lead = shape_label("ab ", *dejavu, 20).width;
    ASSERT_EQ(line.glyphs.size(), 9u);
    EXPECT_FLOAT_EQ(line.glyphs[3].x, lead);
    EXPECT_EQ(line.glyphs[3].id, alone.glyphs[0].id);
    EXPECT_FLOAT_EQ(line.glyphs[6].x, lead + alone.width);
}

// WebKitGTK tracks each glyph but the space by the trak normal track at the
// CSS pixel size read as points, on top of the hinted advance; widths measured
// in WebKitGTK. Blink leaves the advances alone.
TEST(ShapeLine, TrakTracksEveryGlyphButTheSpace) {
    LabelContext webkit, blink;
    webkit.options.engine = PreviewEngine::WebKit;
    blink.options.engine = PreviewEngine::Blink;
    struct Case {
        const char* file;
        float size;
        float width;  // "aaaa aa": six tracked 'a', one untracked space
    };
    for (Case c : {Case{"trak_static.ttf", 12, 36.84f}, Case{"trak_static.ttf", 24, 72.24f},
                   Case{"trak_loose.ttf", 12, 41.16f}, Case{"trak_loose.ttf", 24, 79.44f},
                   Case{"trak_opsz.ttf", 18, 57.488f}}) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.size));
        auto font = make_label_font(fixture_font(c.file), 400, &webkit, 0);
        ASSERT_TRUE(font);
        ShapedText st = shape_label("aaaa aa", *font, c.size);
        EXPECT_NEAR(st.width, c.width, 1e-3);
        ASSERT_EQ(st.glyphs.size(), 7u);
        // The space keeps its hinted advance: the gap between 4th and 5th 'a'
        // is one tracked 'a' plus the untracked space.
        float tracked_a = st.glyphs[1].x - st.glyphs[0].x;
        float space = st.glyphs[5].x - st.glyphs[4].x;
        EXPECT_FLOAT_EQ(space, hinted_advance(250, 1000, c.size));
        EXPECT_NEAR(6 * tracked_a + space, c.width, 1e-3);
        auto plain = make_label_font(fixture_font(c.file), 400, &blink, 0);
        ASSERT_TRUE(plain);
        float a_units = face_nominal_advance(*plain, *plain->font->glyph_of('a'));
        EXPECT_NEAR(shape_label("aaaa aa", *plain, c.size).width, (6 * a_units + 250) * c.size / 1000, 1e-3);
    }
}

// FreeType scales a TrueType face whose head flags ask for it (bit 3, DejaVu
// Sans) at a whole ppem, so WebKitGTK's advances at 17.5 px are those of 18 px;
// faces without the flag (Inter) scale at the fractional size.
TEST(ShapeLine, IntegerPpemFacesAdvanceAtTheRoundedSize) {
    LabelContext ctx;
    auto dejavu = make_label_font(read_font(kDejaVuSans), 400, &ctx, 0);
    auto inter = make_label_font(fonts::bundled_fonts()[0].regular, 400, &ctx, 0);
    ASSERT_TRUE(dejavu && inter);
    EXPECT_TRUE(dejavu->font->integer_ppem());
    EXPECT_FALSE(inter->font->integer_ppem());
    const std::string arabic = "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85";
    for (const std::string& text : {std::string("mmmm"), arabic}) {
        EXPECT_FLOAT_EQ(shape_label(text, *dejavu, 17.5f).width, shape_label(text, *dejavu, 18).width) << text;
        EXPECT_LT(shape_label(text, *dejavu, 17.4f).width, shape_label(text, *dejavu, 17.5f).width) << text;
    }
    // 'm' in Inter: 17.5 px lands between the 17 and 18 px advances.
    EXPECT_LT(shape_label("mmmm", *inter, 17.5f).width, shape_label("mmmm", *inter, 18).width);
    EXPECT_EQ(hinted_advance(1000, 1000, 17.5f, true, true), 18.0f);
    EXPECT_EQ(hinted_advance(1000, 1000, 17.49f, true, true), 17.0f);
}

}  // namespace
