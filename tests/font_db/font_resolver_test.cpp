#include <gtest/gtest.h>

#include <hb.h>

#include "font_db/font_database.h"
#include "font_db/font_face.h"
#include "font_test_files.h"
#include "svg_text/font_resolver.h"
#include "svg_text/log.h"

using namespace vel::fonts;
using namespace vel::svg_text;

namespace {

// Collects the layout's warnings while alive.
struct Warnings {
    std::vector<std::string> lines;
    Warnings() {
        set_warning_sink([this](std::string_view m) { lines.emplace_back(m); });
    }
    ~Warnings() { set_warning_sink({}); }
};

FontFace face_of(const char* file) { return *FontFace::parse(fixture(file), 0); }

float coord(const FontFace& f, Tag tag) {
    for (auto [t, v] : f.variations())
        if (t == tag) return v;
    return -1;
}

constexpr Tag kWght = make_tag('w', 'g', 'h', 't');
constexpr Tag kWdth = make_tag('w', 'd', 't', 'h');

}  // namespace

TEST(WeightRule, MacPreviewUnitsAndTheBranches) {
    const struct {
        std::uint16_t w;
        float wght;
    } mac[] = {{100, 0.39965630f}, {400, 0.97250336f}, {700, 1.5453504f}, {900, 1.9272485f}};
    for (const auto& c : mac) {
        EXPECT_EQ(coretext_weight_axes(c.w).wght, c.wght) << c.w;
        EXPECT_EQ(coretext_weight_axes(c.w).wdth, 1.0f);
        // macOS units only for WebKit, a face without STAT, on a platform that uses them.
        EXPECT_EQ(weight_axes(c.w, PreviewEngine::WebKit, false, false).wght, c.wght);
        for (auto [engine, stat, css] : {std::tuple{PreviewEngine::Blink, false, false},
                                         {PreviewEngine::WebKit, true, false}, {PreviewEngine::WebKit, false, true}}) {
            const WeightAxes a = weight_axes(c.w, engine, stat, css);
            EXPECT_EQ(a.wght, static_cast<float>(c.w));
            EXPECT_EQ(a.wdth, 100.0f);
        }
        // This platform's default.
        EXPECT_EQ(weight_axes(c.w, PreviewEngine::WebKit, false).wght, static_cast<float>(c.w));
    }
}

TEST(WeightRule, SetWeightTouchesOnlyAxesTheFaceHas) {
    // This platform's WebKit passes CSS weights to wght even without STAT.
    for (const char* file : {"var_no_stat.ttf", "var_stat.ttf"}) {
        FontFace f = face_of(file);
        set_weight(f, 700, false);
        EXPECT_EQ(coord(f, kWght), 700.0f) << file;
        EXPECT_EQ(f.variations().size(), 1u) << file;  // no wdth or slnt axis
    }
    FontFace fixed = face_of("match_regular.ttf");
    set_weight(fixed, 700, false);
    EXPECT_TRUE(fixed.variations().empty());
    EXPECT_FALSE(fixed.set_variation(kWdth, 100));
}

// WebKitGTK's order is sxHeight (delta rounded), the drawn 'x', the ascender;
// each case below is what its 'ex' measures (tests/font_db/webkit_probe).
TEST(PreviewXHeight, Os2ThenDrawnXThenAscentUnderWebKit) {
    const struct {
        const char* file;
        std::uint16_t weight;
        std::optional<std::int16_t> webkit, blink;
    } cases[] = {
        {"x_outline_520.ttf", 400, 500, 500},  // 'x' reaches 520, OS/2 says 500
        {"x_os2_zero.ttf", 400, 520, 0},       // sxHeight 0: the drawn 'x'
        {"no_x_os2_v1.ttf", 400, 800, std::nullopt},
        {"no_os2.ttf", 400, 500, std::nullopt},
        // sxHeight 450/480/600 at wght 100/400/900 (MVAR).
        {"var_no_stat.ttf", 400, 480, 480},
        {"var_no_stat.ttf", 700, 552, 551},  // 480 + 71.998: rounded, and truncated under Blink
        {"var_stat.ttf", 900, 600, 600},
    };
    for (const auto& c : cases) {
        FontFace f = face_of(c.file);
        set_weight(f, c.weight, false);
        EXPECT_EQ(preview_x_height(false, f), c.webkit) << c.file << " " << c.weight;
        set_weight(f, c.weight, true);
        EXPECT_EQ(preview_x_height(true, f), c.blink) << c.file << " " << c.weight;
    }
}

TEST(LoadFont, MetricRules) {
    FontDatabase db;
    auto load = [&](const char* file, std::uint16_t w = 400, bool blink = false) {
        const FaceId id = db.load_font_data(fixture(file))[0];
        auto r = load_font(db, id, w, blink);
        EXPECT_TRUE(r) << file;
        if (r) {
            EXPECT_EQ(r->id, id);
            EXPECT_EQ(r->weight, w);
            EXPECT_EQ(r->blink_metrics, blink);
        }
        return r ? *r : ResolvedFont{};
    };
    // Preview x-height, else (ascent - descent) x 0.45. WebKit always finds
    // one (the ascender at the latest), so the fallback is Blink's.
    EXPECT_EQ(load("x_outline_520.ttf").x_height, 500);
    EXPECT_EQ(load("x_os2_zero.ttf").x_height, 520);
    EXPECT_EQ(load("x_os2_zero.ttf", 400, true).x_height, 450);
    const ResolvedFont nox = load("no_x_os2_v1.ttf");
    EXPECT_EQ(nox.ascent, 800);
    EXPECT_EQ(nox.descent, -200);
    EXPECT_EQ(nox.x_height, 800);  // WebKitGTK's ex for this face
    EXPECT_EQ(load("no_x_os2_v1.ttf", 400, true).x_height, 450);

    // OS/2 strikeout and script offsets; post underline.
    const ResolvedFont plain = load("x_outline_520.ttf");
    EXPECT_EQ(plain.units_per_em, 1000);
    EXPECT_EQ(plain.line_through_position, 260);
    EXPECT_EQ(plain.subscript_offset, 140);
    EXPECT_EQ(plain.superscript_offset, 480);
    EXPECT_EQ(plain.underline_position, -100);
    EXPECT_EQ(plain.underline_thickness, 50);

    // No post table at 2048 units per em; a zero thickness in post.
    const ResolvedFont nopost = load("no_post_2048.ttf");
    EXPECT_EQ(nopost.underline_position, -227);
    EXPECT_EQ(nopost.underline_thickness, 170);
    EXPECT_EQ(load("underline_zero.ttf").underline_thickness, 83);
    EXPECT_EQ(load("underline_zero.ttf").underline_position, -75);

    // Without OS/2: the strike-through at half the x-height, subscript and
    // superscript a fifth and two fifths of the em.
    const ResolvedFont noos2 = load("no_os2.ttf");
    EXPECT_EQ(noos2.x_height, 500);
    EXPECT_EQ(noos2.line_through_position, 250);
    EXPECT_EQ(noos2.subscript_offset, 200);
    EXPECT_EQ(noos2.superscript_offset, 400);

    // The variable face is measured at the requested weight.
    EXPECT_EQ(load("var_no_stat.ttf", 700).x_height, 552);
    EXPECT_EQ(load("var_no_stat.ttf", 700, true).x_height, 551);

    EXPECT_EQ(load_font(db, FaceId{12345}, 400, false), nullptr);
}

TEST(FontSelector, DefaultSelectorEndsAtSerifAndWarnsOnlyWhenNothingMatches) {
    auto db = std::make_shared<FontDatabase>();
    db->load_font_data(fixture("match_regular.ttf"));
    db->load_font_data(fixture("match_bold.ttf"));
    auto select = FontResolver::default_font_selector();
    Warnings w;

    FontRequest req{parse_font_families("'Nowhere', sans-serif"), 700};
    EXPECT_FALSE(select(req, db).has_value());
    ASSERT_EQ(w.lines.size(), 1u);
    EXPECT_EQ(w.lines[0], "No match for '\"Nowhere\", sans-serif' font-family.");

    db->set_serif_family("Vel Match");  // the appended serif family now matches
    auto id = select(req, db);
    ASSERT_TRUE(id);
    EXPECT_EQ(db->face(*id)->weight, 700);
    EXPECT_EQ(w.lines.size(), 1u);
}

TEST(FontSelector, ParsesFamilyLists) {
    const auto f = parse_font_families("'Inter 24pt', \"Lora\" , SANS-SERIF, Fira Code,,monospace");
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(f[0], Family::named("Inter 24pt"));
    EXPECT_EQ(f[1], Family::named("Lora"));
    EXPECT_EQ(f[2], Family::generic(Family::Kind::SansSerif));
    EXPECT_EQ(f[3], Family::named("Fira Code"));
    EXPECT_EQ(f[4], Family::generic(Family::Kind::Monospace));
    EXPECT_EQ(parse_font_families("'serif'")[0], Family::named("serif"));  // quoted keywords are names
}

TEST(FallbackSelector, DefaultSkipsUsedFacesAndFacesUnlikeTheBase) {
    auto db = std::make_shared<FontDatabase>();
    const FaceId base = db->load_font_data(fixture("no_x_os2_v1.ttf"))[0];  // has 'a' only
    // Has 'x' but differs from the base in style, weight and stretch at once.
    FaceInfo unlike = *parse_face_info(fixture_bytes("x_outline_520.ttf"), 0);
    unlike.data = fixture("x_outline_520.ttf");
    unlike.style = FontStyle::Italic;
    unlike.weight = 900;
    unlike.stretch = FontStretch::Condensed;
    db->push_face_info(unlike);
    const FaceId same_weight = db->load_font_data(fixture("no_os2.ttf"))[0];  // 'x', weight 400
    const FaceId other = db->load_font_data(fixture("x_outline_520.ttf"))[0];

    auto fallback = FontResolver::default_fallback_selector();
    Warnings w;
    std::vector<FaceId> used{base};
    EXPECT_EQ(fallback(U'x', used, 400, db), same_weight);
    EXPECT_EQ(w.lines.back(), "Fallback from Vel NoX to Vel NoOS2.");
    used.push_back(same_weight);
    EXPECT_EQ(fallback(U'x', used, 400, db), other);
    used.push_back(other);
    EXPECT_EQ(fallback(U'x', used, 400, db), std::nullopt);
    EXPECT_EQ(fallback(U'\x1F3E0', std::vector<FaceId>{base}, 400, db), std::nullopt);
    EXPECT_EQ(fallback(U'x', std::vector<FaceId>{FaceId{777}}, 400, db), std::nullopt);
}

TEST(OutlineFallback, FirstStoredFunctionStays) {
    EXPECT_EQ(outline_fallback(), nullptr);
    EXPECT_TRUE(set_outline_fallback([](const FontDatabase&, FaceId, std::uint16_t, std::uint16_t glyph) {
        GlyphOutline o;
        o.segments.push_back({OutlineSegment::Verb::Move, {static_cast<float>(glyph), 0, 0, 0, 0, 0}});
        return std::optional<GlyphOutline>(o);
    }));
    EXPECT_FALSE(set_outline_fallback([](const FontDatabase&, FaceId, std::uint16_t, std::uint16_t) {
        return std::optional<GlyphOutline>();
    }));
    FontDatabase db;
    auto out = (*outline_fallback())(db, FaceId{1}, 400, 7);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->segments[0].p[0], 7.0f);
}
