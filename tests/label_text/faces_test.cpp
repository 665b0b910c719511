#include <gtest/gtest.h>

#include <cmath>

#include "fonts/builtin_fonts.h"
#include "label_text/label_font.h"
#include "label_text/sfnt_tables.h"
#include "test_fonts.h"

using namespace vel;
using namespace vel::label_text;
using fonts::AxisValue;
using fonts::make_tag;
using fonts::PreviewEngine;

namespace {

constexpr fonts::Tag kWght = make_tag('w', 'g', 'h', 't');

LabelContext context(PreviewEngine engine, fonts::TextStack stack = {}) {
    LabelContext c;
    c.options.engine = engine;
    c.options.text_stack = stack;
    return c;
}

TEST(LabelFaces, WeightAboveFiveHundredTakesTheBoldFace) {
    const auto& inter = fonts::bundled_fonts()[0];
    LabelContext ctx = context(PreviewEngine::WebKit);
    LabelFaces faces{inter.regular, inter.bold, &ctx, inter.kind};
    struct Case {
        float weight;
        bool bold;
    };
    for (Case c : {Case{400, false}, Case{500, false}, Case{500.5f, true}, Case{501, true}, Case{900, true},
                   Case{NAN, false}}) {
        auto f = faces.at(c.weight);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->font->data().same_object(inter.bold), c.bold) << c.weight;
        // Built-in faces are static: no axis is ever set.
        EXPECT_TRUE(f->variations.empty());
    }
}

// WebKitGTK sets the CSS weight on wght whether or not the face has STAT,
// like Blink (the macOS units are covered in the font_db weight-rule test).
TEST(LabelFaces, PreviewAxisRule) {
    for (PreviewEngine engine : {PreviewEngine::WebKit, PreviewEngine::Blink})
        for (bool stat : {false, true}) {
            const auto axes = preview_axes(700, engine, stat);
            ASSERT_EQ(axes.size(), 3u);
            EXPECT_EQ(axes[0], (AxisValue{kWght, 700.0f})) << stat;
            EXPECT_EQ(axes[1], (AxisValue{make_tag('w', 'd', 't', 'h'), 100.0f})) << stat;
            EXPECT_EQ(axes[2], (AxisValue{make_tag('s', 'l', 'n', 't'), 0.0f})) << stat;
        }
}

// A variable face without STAT gets the weight itself in both engines
// (masters at 100, 400, 900: 'a' advances 300, 500, 1000 and the typo
// ascender moves 700, 800, 950 through MVAR, its delta truncated: 889.99 at
// 700). Only the axes the face has are kept.
TEST(LabelFaces, VariableFaceTakesTheCssWeight) {
    auto bytes = fixture_font("var_no_stat.ttf");
    struct Case {
        PreviewEngine engine;
        float weight;
        std::uint16_t advance_a;
        std::int32_t ascender;
    };
    for (Case c : {Case{PreviewEngine::WebKit, 400, 500, 800}, Case{PreviewEngine::WebKit, 700, 800, 889},
                   Case{PreviewEngine::WebKit, 900, 1000, 950}, Case{PreviewEngine::Blink, 400, 500, 800},
                   Case{PreviewEngine::Blink, 900, 1000, 950}}) {
        LabelContext ctx = context(c.engine);
        auto f = make_label_font(bytes, c.weight, &ctx, 0);
        ASSERT_TRUE(f);
        ASSERT_EQ(f->variations.size(), 1u);
        EXPECT_EQ(f->variations[0], (AxisValue{kWght, c.weight}));
        auto a = f->font->glyph_of('a');
        ASSERT_TRUE(a);
        EXPECT_EQ(face_nominal_advance(*f, *a), c.advance_a) << c.weight;
        EXPECT_EQ(shaper_base_advance(*f, *a), c.advance_a) << c.weight;
        EXPECT_EQ(f->metrics.ascender, c.ascender) << c.weight;
    }
    // With STAT the same.
    LabelContext ctx = context(PreviewEngine::WebKit);
    auto stat = make_label_font(fixture_font("var_stat.ttf"), 900, &ctx, 0);
    ASSERT_TRUE(stat);
    EXPECT_EQ(face_nominal_advance(*stat, *stat->font->glyph_of('a')), 1000);
}

TEST(LabelFaces, MetricsCascade) {
    struct Case {
        const char* file;
        std::int32_t ascender, descender;
    };
    const Case cases[] = {
        {"metrics_typo.ttf", 900, -300},     // USE_TYPO_METRICS on OS/2 v4
        {"metrics_typo_v3.ttf", 800, -200},  // the flag needs version 4
        {"metrics_hhea.ttf", 800, -200},
        {"metrics_no_hhea.ttf", 900, -300},  // hhea zero: typo values
        {"metrics_win.ttf", 1000, -400},     // hhea and typo zero: win values
    };
    for (const auto& c : cases) {
        auto f = make_label_font(fixture_font(c.file), 400, nullptr, 0);
        ASSERT_TRUE(f) << c.file;
        EXPECT_EQ(f->metrics.ascender, c.ascender) << c.file;
        EXPECT_EQ(f->metrics.descender, c.descender) << c.file;
        EXPECT_EQ(f->metrics.upem, 1000u);
    }
}

std::optional<fonts::AscentDescent> answer_925_235(std::span<const std::uint8_t>, std::uint32_t,
                                                   std::span<const AxisValue>, double) {
    return fonts::AscentDescent{925, 235};
}
std::optional<fonts::AscentDescent> answer_hhea_raw(std::span<const std::uint8_t>, std::uint32_t,
                                                    std::span<const AxisValue>, double) {
    return fonts::AscentDescent{800.3, 199.8};
}
std::optional<fonts::AscentDescent> answer_nothing(std::span<const std::uint8_t>, std::uint32_t,
                                                   std::span<const AxisValue>, double) {
    return std::nullopt;
}

// Size 20 throughout; the line box is always 30 high.
TEST(LabelFaces, LineBox) {
    using CT = fonts::TextStack::CoreText;
    struct Case {
        const char* name;
        const char* file;
        PreviewEngine engine;
        fonts::TextStack stack;
        float baseline;
    };
    const Case cases[] = {
        // 18.5 and 4.7 round to 19 and 5 (WebKitGTK's metrics are whole
        // pixels): 19 + floor((30 - 24) / 2)
        {"host answer used", "metrics_hhea.ttf", PreviewEngine::WebKit, {CT{answer_925_235}}, 22.0f},
        // typo face (900/300 = 18/6): the host's near-hhea answer snaps to raw hhea 800/200
        {"raw hhea", "metrics_typo.ttf", PreviewEngine::WebKit, {CT{answer_hhea_raw}}, 21.0f},
        {"host silent", "metrics_typo.ttf", PreviewEngine::WebKit, {CT{answer_nothing}}, 21.0f},
        {"no host function", "metrics_hhea.ttf", PreviewEngine::WebKit, {CT{}}, 21.0f},
        {"font tables", "metrics_typo.ttf", PreviewEngine::WebKit, {fonts::TextStack::FontTables{}}, 21.0f},
        // Blink ignores the CoreText answer
        {"blink core text", "metrics_hhea.ttf", PreviewEngine::Blink, {CT{answer_925_235}}, 21.0f},
        // DirectWrite: win 1000/400 -> 20/8 rounded: floor((30 - 28) / 2) + 20
        {"blink directwrite", "metrics_hhea.ttf", PreviewEngine::Blink, {fonts::TextStack::DirectWrite{}}, 21.0f},
        // typo-flagged faces keep the default metrics under DirectWrite: 18 + floor((30-24)/2)
        {"directwrite typo face", "metrics_typo.ttf", PreviewEngine::Blink, {fonts::TextStack::DirectWrite{}}, 21.0f},
    };
    for (const auto& c : cases) {
        LabelContext ctx = context(c.engine, c.stack);
        auto f = make_label_font(fixture_font(c.file), 400, &ctx, 0);
        ASSERT_TRUE(f) << c.name;
        auto box = line_box_of(*f, 20);
        EXPECT_EQ(box.height, 30.0f) << c.name;
        EXPECT_NEAR(box.baseline, c.baseline, 1e-5) << c.name;
    }
}

// An odd DirectWrite case where rounding shows: win metrics 1000/400 at
// size 21 -> 21 and 8.4 -> A 21, D 8; floor((31.5 - 29) / 2) + 21 = 22.
TEST(LabelFaces, DirectWriteRoundsTheBox) {
    LabelContext ctx = context(PreviewEngine::Blink, {fonts::TextStack::DirectWrite{}});
    auto f = make_label_font(fixture_font("metrics_hhea.ttf"), 400, &ctx, 0);
    ASSERT_TRUE(f);
    EXPECT_EQ(line_box_of(*f, 21).baseline, 22.0f);
    LabelContext plain = context(PreviewEngine::Blink, {fonts::TextStack::FontTables{}});
    auto g = make_label_font(fixture_font("metrics_hhea.ttf"), 400, &plain, 0);
    EXPECT_NEAR(line_box_of(*g, 21).baseline, 16.8f + (31.5f - 21.0f) / 2, 1e-5);
}

TEST(LabelFaces, PreviewTracking) {
    struct Case {
        const char* file;
        PreviewEngine engine;
        std::optional<PreviewTracking> expected;
    };
    const Case cases[] = {
        {"trak_opsz.ttf", PreviewEngine::WebKit, PreviewTracking::Tighter},  // -8 -> -20 at 17 pt: -13
        {"trak_loose.ttf", PreviewEngine::WebKit, PreviewTracking::Looser},
        {"trak_opsz.ttf", PreviewEngine::Blink, std::nullopt},
        {"trak_static.ttf", PreviewEngine::WebKit, std::nullopt},  // no opsz axis
        {"metrics_hhea.ttf", PreviewEngine::WebKit, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(preview_tracking(c.engine, fixture_font(c.file).span()), c.expected) << c.file;
    }
    std::vector<std::uint8_t> junk(100, 7);
    EXPECT_EQ(preview_tracking(PreviewEngine::WebKit, junk), std::nullopt);
    EXPECT_STREQ(preview_tracking_text(PreviewTracking::Tighter), "tighter");
    EXPECT_STREQ(preview_tracking_text(PreviewTracking::Looser), "looser");
}

// Interpolation of the normal track between the tracks around value 0.
TEST(LabelFaces, NormalTrackInterpolation) {
    TrakData t;
    t.sizes = {12, 24};
    t.tracks = {{-1, {-30, -40}}, {1, {10, 4}}};
    // at 18 pt: -35 and 7; halfway between track -1 and +1: -14
    EXPECT_FLOAT_EQ(*normal_tracking(t, 18), -14.0f);
    EXPECT_FLOAT_EQ(*normal_tracking(t, 6), -10.0f);   // below the first size
    EXPECT_FLOAT_EQ(*normal_tracking(t, 99), -18.0f);  // above the last
    t.tracks = {{-1, {-30, -40}}, {-0.5f, {-6, -6}}};
    EXPECT_FLOAT_EQ(*normal_tracking(t, 12), -6.0f);  // every track below 0: the last
    t.tracks.clear();
    EXPECT_FALSE(normal_tracking(t, 12));
}

}  // namespace
