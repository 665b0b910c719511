/*
 * Runs the font database on fixture fonts loaded from bytes, from a file or as hand-built records,
 * then follows the returned ids to the face records or on to the character and metric lookups. It
 * pins what is read from a face, how ids live through loading and removal, which face a query
 * picks, and that cut or altered bytes can be read without a crash. Each test builds its own
 * database, so ids and family assignments don't carry over.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "font_db/font_database.h"
#include "font_db/font_face.h"
#include "font_db/sfnt.h"
#include "font_test_files.h"
#include "svg_text/font_resolver.h"

using namespace vel::fonts;

TEST(FontDatabase, ReadsFaceDescriptions) {
    const struct {
        const char* file;
        const char* family;
        const char* ps;
        std::uint16_t weight;
        FontStyle style;
        bool mono;
    } cases[] = {
        {"match_regular.ttf", "Vel Match", "VelMatch-Regular", 400, FontStyle::Normal, false},
        {"match_bold.ttf", "Vel Match", "VelMatch-Bold", 700, FontStyle::Normal, false},
        {"match_italic.ttf", "Vel Match", "VelMatch-Italic", 400, FontStyle::Italic, false},
        {"match_medium.ttf", "Vel Match", "VelMatch-Medium", 500, FontStyle::Normal, true},
        {"no_os2.ttf", "Vel NoOS2", "VelNoOS2-Regular", 400, FontStyle::Normal, false},
        {"var_no_stat.ttf", "Vel Var", "VelVar-Regular", 400, FontStyle::Normal, false},
    };
    for (const auto& c : cases) {
        FontDatabase db;
        auto ids = db.load_font_data(fixture(c.file));
        ASSERT_EQ(ids.size(), 1u) << c.file;
        const FaceInfo* f = db.face(ids[0]);
        ASSERT_NE(f, nullptr);
        ASSERT_FALSE(f->families.empty()) << c.file;
        EXPECT_EQ(f->families[0].name, c.family) << c.file;
        EXPECT_EQ(*english_family(*f), c.family);
        EXPECT_EQ(f->post_script_name, c.ps) << c.file;
        EXPECT_EQ(f->weight, c.weight) << c.file;
        EXPECT_EQ(f->style, c.style) << c.file;
        EXPECT_EQ(f->stretch, FontStretch::Normal);
        EXPECT_EQ(f->monospaced, c.mono) << c.file;
        // A face loaded from bytes has no path; one loaded from a file does, as the collection
        // test checks.
        EXPECT_FALSE(f->path.has_value());
    }
}

TEST(FontDatabase, CollectionsFilesAndRemoval) {
    FontDatabase db;
    auto ids = db.load_font_file(fixture_path("collection.ttc"));
    ASSERT_TRUE(ids.ok()) << ids.error();
    ASSERT_EQ(ids->size(), 2u);
    EXPECT_EQ(db.face((*ids)[0])->index, 0u);
    EXPECT_EQ(db.face((*ids)[1])->index, 1u);
    EXPECT_EQ(db.face((*ids)[1])->weight, 700);
    EXPECT_EQ(db.face((*ids)[0])->path, fixture_path("collection.ttc"));
    // Both faces share one copy of the file's bytes.
    EXPECT_TRUE(db.face((*ids)[0])->data.same_object(db.face((*ids)[1])->data));

    // Loading on demand reuses the faces of a path already read.
    auto again_on_demand = db.ensure_font_file(fixture_path("collection.ttc"));
    EXPECT_EQ(*again_on_demand, *ids);
    EXPECT_EQ(db.len(), 2u);

    EXPECT_TRUE(db.remove_face((*ids)[0]));
    EXPECT_FALSE(db.remove_face((*ids)[0]));
    EXPECT_EQ(db.face((*ids)[0]), nullptr);
    ASSERT_NE(db.face((*ids)[1]), nullptr);  // later faces stay reachable
    EXPECT_EQ(db.face((*ids)[1])->index, 1u);
    // Ids are never reused.
    auto again = db.load_font_data(fixture("collection.ttc"));
    // Compared with the highest id handed out, not the removed one, so filling the gap left by the
    // removal would fail here.
    EXPECT_GT(again[0], (*ids)[1]);

    // A failed file load gives an error result, while unreadable bytes give an empty id list.
    EXPECT_FALSE(db.load_font_file("/nonexistent/font.ttf").ok());
    EXPECT_FALSE(db.load_font_file("/dev/null").ok());  // not a regular file
    EXPECT_TRUE(db.load_font_data(SharedBytes(std::vector<std::uint8_t>{'n', 'o', 'p', 'e'})).empty());
}

TEST(FontDatabase, CssMatching) {
    FontDatabase db;
    for (const char* s : {"light", "regular", "medium", "bold", "italic", "black"})
        db.load_font_data(fixture(std::string("match_") + s + ".ttf"));
    db.set_sans_serif_family("Vel Match");
    auto ps = [&](std::vector<Family> fams, std::uint16_t w, FontStyle st = FontStyle::Normal) -> std::string {
        auto id = db.query({std::move(fams), w, FontStretch::Normal, st});
        return id ? db.face(*id)->post_script_name : "none";
    };
    const Family match = Family::named("Vel Match");
    // The rows pin the search order when no face has the exact weight: 420 goes up to 500 first,
    // but 450 goes down to 400. Below that range lighter faces come first, then heavier ones, so
    // 200 still ends at Light. Above it heavier faces come first, then lighter ones, so 1000 ends
    // at Black. Style is settled before weight: 900 italic gives the only italic face although an
    // upright Black is loaded.
    const struct {
        std::uint16_t weight;
        FontStyle style;
        const char* want;
    } cases[] = {
        {400, FontStyle::Normal, "VelMatch-Regular"}, {420, FontStyle::Normal, "VelMatch-Medium"},
        {450, FontStyle::Normal, "VelMatch-Regular"}, {500, FontStyle::Normal, "VelMatch-Medium"},
        {350, FontStyle::Normal, "VelMatch-Light"},   {200, FontStyle::Normal, "VelMatch-Light"},
        {100, FontStyle::Normal, "VelMatch-Light"},   {600, FontStyle::Normal, "VelMatch-Bold"},
        {800, FontStyle::Normal, "VelMatch-Black"},   {1000, FontStyle::Normal, "VelMatch-Black"},
        {400, FontStyle::Italic, "VelMatch-Italic"},  {900, FontStyle::Italic, "VelMatch-Italic"},
        {400, FontStyle::Oblique, "VelMatch-Italic"},
    };
    for (const auto& c : cases) EXPECT_EQ(ps({match}, c.weight, c.style), c.want) << c.weight;
    // The first family with any face wins; names compare case-insensitively;
    // generic families go through their assignment.
    EXPECT_EQ(ps({Family::named("Nope"), Family::named("vel MATCH")}, 700), "VelMatch-Bold");
    EXPECT_EQ(ps({Family::generic(Family::Kind::SansSerif)}, 400), "VelMatch-Regular");
    EXPECT_EQ(ps({Family::generic(Family::Kind::Serif)}, 400), "none");
    EXPECT_EQ(ps({}, 400), "none");
}

TEST(FontDatabase, StretchIsMatchedBeforeWeight) {
    FontDatabase db;
    FaceInfo base = *parse_face_info(fixture_bytes("match_regular.ttf"), 0);
    base.data = fixture("match_regular.ttf");
    auto add = [&](FontStretch s, std::uint16_t w, const char* ps) {
        FaceInfo f = base;
        f.stretch = s;
        f.weight = w;
        f.post_script_name = ps;
        db.push_face_info(f);
    };
    add(FontStretch::Condensed, 400, "cond400");
    add(FontStretch::Expanded, 700, "exp700");
    add(FontStretch::SemiExpanded, 100, "semiexp100");
    // The copies keep the family name of their base, so each query has an answer to dereference.
    auto ps = [&](FontStretch s, std::uint16_t w) {
        return db.face(*db.query({{Family::named("Vel Match")}, w, s, FontStyle::Normal}))->post_script_name;
    };
    // Condensed wins although exp700 has the exact weight asked for.
    EXPECT_EQ(ps(FontStretch::Normal, 700), "cond400");         // narrower first at or below normal
    EXPECT_EQ(ps(FontStretch::SemiExpanded, 700), "semiexp100");  // exact stretch beats weight
    // Nothing here is wider, so the nearest narrower face wins: Expanded, not SemiExpanded.
    EXPECT_EQ(ps(FontStretch::ExtraExpanded, 400), "exp700");     // wider first above normal, else narrower
    EXPECT_EQ(ps(FontStretch::UltraCondensed, 400), "cond400");
}

// Truncated and damaged copies of a variable font must read as absent or
// short, never out of bounds.
TEST(FontDatabase, DamagedDataIsRefusedWithoutOverreads) {
    const auto good = fixture_bytes("var_no_stat.ttf");
    const auto coll = fixture_bytes("collection.ttc");
    // Prefixes under 400 bytes grow one byte at a time, so the header and the table records are
    // cut at every possible point; later cuts are sparser.
    std::vector<std::vector<std::uint8_t>> inputs;
    for (size_t n = 0; n < good.size(); n += (n < 400 ? 1 : 37))
        inputs.emplace_back(good.begin(), good.begin() + static_cast<long>(n));
    for (size_t n = 0; n < coll.size(); n += 29) inputs.emplace_back(coll.begin(), coll.begin() + static_cast<long>(n));
    // Table offsets and lengths pointing far away, and a collection claiming many faces.
    for (size_t at = 12; at + 16 <= 12 + 16 * 14; at += 16) {
        // A table record is 16 bytes after a 12-byte header, with its big-endian offset at +8 and
        // length at +12. Changing the top byte puts the table about 2 GB into the file, or makes
        // it about 4 GB long. Starting again from the good copy keeps it to one damage per input.
        auto bad = good;
        bad[at + 8] = 0x7F;
        inputs.push_back(bad);
        bad = good;
        bad[at + 12] = 0xFF;
        inputs.push_back(bad);
    }
    // The face count is the big-endian number at bytes 8 to 11, so this claims over 4 billion
    // faces.
    auto many = coll;
    many[8] = many[9] = 0xFF;
    inputs.push_back(many);

    size_t loaded = 0;
    for (const auto& in : inputs) {
        FontDatabase db;
        auto ids = db.load_font_data(SharedBytes(in));
        for (FaceId id : ids) {
            ++loaded;
            (void)vel::svg_text::has_char(db, id, U'a');
            (void)vel::svg_text::load_font(db, id, 700, false);
        }
        if (auto face = FontFace::parse(SharedBytes(in), 0)) {
            (void)face->glyph_index(U'x');
            (void)vel::svg_text::preview_x_height(false, *face);
        }
    }
    // The loop ignores what the lookups answer, so this count proves that some inputs did load and
    // the lookups really ran.
    EXPECT_GT(loaded, 0u);
}

TEST(CharacterMap, FirstUnicodeSubtableThatMapsTheCharacterDecides) {
    FontDatabase db;
    const FaceId id = db.load_font_data(fixture("var_no_stat.ttf"))[0];
    EXPECT_TRUE(vel::svg_text::has_char(db, id, U'a'));
    EXPECT_TRUE(vel::svg_text::has_char(db, id, U' '));
    EXPECT_FALSE(vel::svg_text::has_char(db, id, U'b'));
    EXPECT_FALSE(vel::svg_text::has_char(db, id, U'\x1F3E0'));
    EXPECT_FALSE(vel::svg_text::has_char(db, FaceId{999}, U'a'));
}

TEST(FontDatabase, FileTruncatedAfterLoadingDoesNotAffectItsFaces) {
    // The process id keeps parallel runs off each other's file; overwriting covers a copy left
    // when the ASSERT below ends the test before the remove.
    const auto tmp = std::filesystem::temp_directory_path() / ("vel-font-" + std::to_string(::getpid()) + ".ttf");
    std::filesystem::copy_file(fixture_path("var_no_stat.ttf"), tmp, std::filesystem::copy_options::overwrite_existing);
    FontDatabase db;
    auto ids = db.load_font_file(tmp);
    ASSERT_TRUE(ids.ok());
    // Ten bytes is less than a font header, so the lookups below can work only from bytes kept at
    // load time.
    std::filesystem::resize_file(tmp, 10);
    EXPECT_TRUE(vel::fonts::has_char(db, (*ids)[0], U'a'));
    auto f = vel::svg_text::load_font(db, (*ids)[0], 700, false);
    ASSERT_TRUE(f);
    // The x-height is 480 at weight 400 and 600 at 900, so 700 gives 480 + 120 x 300/500 = 552.
    EXPECT_EQ(f->x_height, 552);
    std::filesystem::remove(tmp);
}
