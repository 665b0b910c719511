/*
 * Builds font contexts from the built-in faces plus a store of custom fonts and checks which face
 * a family, weight and style lead to. The contexts are given an empty host donor, so a result can
 * only come from built-in or custom fonts. The context tests query the database directly, the
 * resolution tests turn a font id into a family list using the store alone, and the selector test
 * runs parsed family lists through the context. Faces are compared by PostScript name, with "none"
 * standing for no match.
 */
#include <gtest/gtest.h>

#include "font_test_files.h"
#include "fonts/builtin_fonts.h"
#include "support/fake_donor.h"
#include "svg_overlay/font_context.h"

using namespace vel::fonts;
using namespace vel::svg_overlay;
using vel::svg_text::FontRequest;
using vel::svg_text::parse_font_families;

namespace {

// The ids "a b" and "a_b" are chosen to collide: a space becomes an underscore in the family name,
// so both fonts end up in VelmorantCustom-a_b. The junk entry is 64 equal bytes that yield no face
// but still count as a supplied font.
FontStore custom_store() {
    FontStore store;
    store.add("custom:a b", fixture("match_regular.ttf"));
    store.add("custom:a_b", fixture("match_bold.ttf"));
    store.add("custom:coll", fixture("collection.ttc"));
    store.add("custom:junk", SharedBytes(std::vector<std::uint8_t>(64, 0xAB)));
    return store;
}

// A present id must belong to db, because the looked-up face is dereferenced without a check.
std::string ps(const FontDatabase& db, std::optional<FaceId> id) { return id ? db.face(*id)->post_script_name : "none"; }

}  // namespace

// The order of the built-in list matters beyond this test, since ranking between equally good
// substitutes goes to the face loaded first.
TEST(FontContext, BuiltInFacesInOrderAndGenericFamilies) {
    const FontContext ctx = FontContext::make(FontStore{}, vel::test::FakeDonor::empty_host(), RenderOptions{});
    const FontDatabase& db = *ctx.fonts.db;
    std::vector<std::string> names;
    for (FaceId id : *ctx.fonts.builtin) names.push_back(db.face(id)->post_script_name);
    EXPECT_EQ(names, (std::vector<std::string>{"Inter-Regular", "Inter-Bold", "PlusJakartaSans-Regular",
                                               "PlusJakartaSans-Bold", "Manrope-Regular", "Manrope-Bold",
                                               "PlayfairDisplay-Regular", "PlayfairDisplay-Bold", "Lora-Regular",
                                               "Lora-Bold", "JetBrainsMono-Regular", "JetBrainsMono-Bold"}));
    EXPECT_EQ(db.len(), 12u);
    EXPECT_TRUE(ctx.custom_fonts.empty());
    // The faces keep their own family names.
    EXPECT_EQ(db.face((*ctx.fonts.builtin)[0])->families[0].name, "Inter");
    // Compares object identity, not content: the database must refer to the bundled bytes
    // themselves.
    EXPECT_TRUE(db.face((*ctx.fonts.builtin)[0])->data.same_object(bundled("bundled:inter")->regular));

    // Each family has just a regular and a bold, so 300 lands on the regular and 600 on the bold.
    // Cursive and fantasy both lead to Inter.
    const struct {
        Family::Kind kind;
        std::uint16_t weight;
        const char* want;
    } cases[] = {
        {Family::Kind::Serif, 400, "Lora-Regular"},         {Family::Kind::SansSerif, 400, "Inter-Regular"},
        {Family::Kind::Cursive, 700, "Inter-Bold"},         {Family::Kind::Fantasy, 300, "Inter-Regular"},
        {Family::Kind::Monospace, 600, "JetBrainsMono-Bold"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ps(db, db.query({{Family::generic(c.kind)}, c.weight, FontStretch::Normal, FontStyle::Normal})),
                  c.want);
}

TEST(FontContext, CustomFontsRegisterUnderTheirIdFamily) {
    // Kept in a variable because the loop below compares the context's bytes with the very objects
    // this store holds.
    const FontStore store = custom_store();
    const FontContext ctx = FontContext::make(store, vel::test::FakeDonor::empty_host(), RenderOptions{});
    const FontDatabase& db = *ctx.fonts.db;

    std::vector<std::string> ids;
    for (const auto& [id, bytes] : ctx.custom_fonts) {
        ids.push_back(id);
        EXPECT_TRUE(bytes.same_object(*store.custom(id))) << id;  // shared, not copied
    }
    // Every loaded custom font, unreadable ones too, ascending byte order.
    EXPECT_EQ(ids, (std::vector<std::string>{"custom:a b", "custom:a_b", "custom:coll", "custom:junk"}));
    // Twelve built-in faces, one from each of the two match fixtures and two from the collection.
    // The junk font is listed in custom_fonts but adds no face.
    EXPECT_EQ(db.len(), 12u + 2u + 2u);

    // Asks for one named family with no generic after it, so a miss shows as "none" and is not
    // hidden by a fallback to Inter.
    auto pick = [&](const char* family, std::uint16_t w) {
        return ps(db, db.query({{Family::named(family)}, w, FontStretch::Normal, FontStyle::Normal}));
    };
    // Two ids mapping to one family: matching chooses among both.
    EXPECT_EQ(pick("VelmorantCustom-a_b", 400), "VelMatch-Regular");
    EXPECT_EQ(pick("VelmorantCustom-a_b", 700), "VelMatch-Bold");
    // Both faces of a collection under the one family.
    EXPECT_EQ(pick("VelmorantCustom-coll", 700), "VelColl-Bold");
    EXPECT_EQ(pick("VelmorantCustom-coll", 400), "VelColl-Regular");
    // The font's own family name is gone.
    EXPECT_EQ(pick("Vel Match", 400), "none");
    // Looks at the stored records, as a query by the new name alone would not show whether an
    // extra family name was left on a collection face.
    for (const auto& e : db.faces()) {
        if (e.info.post_script_name.starts_with("VelColl")) {
            EXPECT_EQ(e.info.families, (std::vector<FamilyName>{{"VelmorantCustom-coll", kEnglishUs}}));
        }
    }
}

TEST(FontResolution, FamilyListsAndUnavailableFonts) {
    FontStore store = custom_store();
    // The assignment replaces the whole store, so the custom_store() fonts are gone and only
    // custom:x, whose path does not exist, and custom:ok, added next, are known.
    store = FontStore::read(std::map<std::string, std::string>{{"custom:x", "/nonexistent/x.ttf"}});
    store.add("custom:ok", fixture("match_regular.ttf"));
    const struct {
        const char* id;
        const char* family;
        bool unavailable;
    } cases[] = {
        {"", "sans-serif", false},
        {"bundled:inter", "Inter 24pt, Inter, sans-serif", false},
        {"bundled:lora", "Lora, serif", false},
        {"bundled:manrope", "Manrope, sans-serif", false},
        {"bundled:playfair", "Playfair Display, serif", false},
        {"bundled:plus-jakarta", "Plus Jakarta Sans, sans-serif", false},
        {"bundled:jetbrains-mono", "JetBrains Mono, monospace", false},
        {"bundled:garamond", "sans-serif", true},
        {"bundled:Inter", "sans-serif", true},
        {"custom:x", "VelmorantCustom-x, sans-serif", true},  // supplied but unreadable
        {"custom:ok", "VelmorantCustom-ok, sans-serif", false},
        {"custom:never-supplied", "sans-serif", true},
        {"Custom:ok", "sans-serif", true},
    };
    // The two answers are separate: custom:x keeps its own family in the list although it is
    // unavailable, while an id that was never supplied gets plain sans-serif. Ids are
    // case-sensitive, as the Inter and Custom:ok rows show.
    for (const auto& c : cases) {
        EXPECT_EQ(resolve_font_family_for_svg(c.id, store), c.family) << c.id;
        EXPECT_EQ(boundary_font_unavailable(c.id, store), c.unavailable) << c.id;
    }
}

// One leading "custom:" is dropped, then each character other than an ASCII letter, digit, hyphen
// or underscore becomes one underscore. The count goes by code point, not byte: the four-byte
// emoji between a and z gives a single underscore. A second "custom:" is ordinary text, so its
// colon is replaced too.
TEST(FontResolution, CustomFamilyNames) {
    const struct {
        const char* id;
        const char* want;
    } cases[] = {
        {"custom:my font.ttf", "VelmorantCustom-my_font_ttf"},
        {"custom:", "VelmorantCustom-"},
        {"Caf\xC3\xA9", "VelmorantCustom-Caf_"},
        {"custom:\xC3\x9Cn\xC3\xAF" "code Font", "VelmorantCustom-_n_code_Font"},
        {"custom:a\xF0\x9F\x8F\xA0z", "VelmorantCustom-a_z"},
        {"custom:A-b_9", "VelmorantCustom-A-b_9"},
        {"custom:custom:x", "VelmorantCustom-custom_x"},
    };
    for (const auto& c : cases) EXPECT_EQ(custom_font_family(c.id), c.want) << c.id;
}

TEST(FontSelector, PrimaryFaceEndsAtInterInTheContextDatabase) {
    const FontContext ctx = FontContext::make(custom_store(), vel::test::FakeDonor::empty_host(), RenderOptions{});
    auto select = make_font_selector(ctx);
    // The render's own database is never consulted.
    auto render_db = std::make_shared<FontDatabase>();
    // A list without a match still yields a face: 'Nowhere' gives Inter in the nearer weight, and
    // italic falls back to the upright Inter. The junk family has no face behind it, so its row
    // moves on to sans-serif.
    const struct {
        const char* families;
        std::uint16_t weight;
        FontStyle style;
        const char* want;
    } cases[] = {
        {"'Inter 24pt', 'Inter', sans-serif", 600, FontStyle::Normal, "Inter-Bold"},
        {"'Inter 24pt', 'Inter', sans-serif", 400, FontStyle::Italic, "Inter-Regular"},
        {"'Nowhere'", 400, FontStyle::Normal, "Inter-Regular"},
        {"'Nowhere'", 800, FontStyle::Normal, "Inter-Bold"},
        {"'Lora', serif", 700, FontStyle::Normal, "Lora-Bold"},
        {"'Nowhere', monospace", 400, FontStyle::Normal, "JetBrainsMono-Regular"},
        {"'VelmorantCustom-a_b', sans-serif", 700, FontStyle::Normal, "VelMatch-Bold"},
        {"'VelmorantCustom-junk', sans-serif", 400, FontStyle::Normal, "Inter-Regular"},
    };
    for (const auto& c : cases) {
        FontRequest req{parse_font_families(c.families), c.weight, FontStretch::Normal, c.style};
        // The id is looked up in the context's database; render_db is empty and could not resolve
        // it.
        EXPECT_EQ(ps(*ctx.fonts.db, select(req, render_db)), c.want) << c.families << " " << c.weight;
    }
}
