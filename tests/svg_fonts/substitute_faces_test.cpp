/*
 * Checks how a missing character gets a substitute face, both for SVG text and for drawn labels.
 * With an empty host donor the built-in faces are ranked by style, then weight; with a table donor
 * the host's answer is used. The SVG selector takes the render's database by reference and may
 * swap it for a private copy before adding a host face, so the shared context stays as it was.
 * Labels instead receive a list of donor objects, one slot per character.
 */
#include <gtest/gtest.h>

#include <thread>

#include "font_test_files.h"
#include "fonts/builtin_fonts.h"
#include "support/fake_donor.h"
#include "svg_overlay/substitute_faces.h"

using namespace vel::fonts;
using namespace vel::svg_overlay;
using vel::test::FakeDonor;

namespace {

std::string ps(const FontDatabase& db, std::optional<FaceId> id) { return id ? db.face(*id)->post_script_name : "none"; }

// Parsing fills in the description only; the bytes are attached afterwards so the face can be
// loaded once the fake host hands it out. The file must parse, as the result is dereferenced
// unchecked.
FaceInfo fixture_face(const char* file) {
    FaceInfo f = *parse_face_info(fixture_bytes(file), 0);
    f.data = fixture(file);
    return f;
}

// A render's view of the context: the shared database plus a base face that
// lacks most characters (it has 'a' only).
struct Render {
    FontContext ctx;
    std::shared_ptr<FontDatabase> db;
    FaceId base;

    // Style and family of the base face are parameters because the selector passes them on to the
    // host as part of its request.
    explicit Render(std::shared_ptr<const FallbackDonor> donor, FontStyle base_style = FontStyle::Normal,
                    const char* base_family = nullptr) {
        FontStore store;
        store.add("custom:base", fixture("no_x_os2_v1.ttf"));
        ctx = FontContext::make(store, std::move(donor), RenderOptions{});
        // Restyle the custom face in place of a second fixture.
        auto& db_ref = *ctx.fonts.db;
        // The last entry is the custom face only because custom fonts are registered after the
        // built-in ones.
        FaceId id = db_ref.faces().back().id;
        // A copy, so it outlives the removal of the face below.
        FaceInfo info = *db_ref.face(id);
        info.style = base_style;
        if (base_family) info.families = {{base_family, kEnglishUs}};
        db_ref.remove_face(id);
        // The base id must come from this push, as the face under the earlier id has been removed.
        // This edits the context's shared database in place, so it has to happen before a selector
        // or thread uses it.
        base = db_ref.push_face_info(info);
        db = ctx.fonts.db;
    }
};

}  // namespace

TEST(BuiltinSubstitutes, RankByStyleThenWeightFirstLoadedWinsTies) {
    Render r(FakeDonor::empty_host());
    auto subs = SvgSubstitutes::make(r.ctx);
    auto sel = subs->selector();
    // Weight distance decides between faces of equal style. At 900 with Inter-Bold used up,
    // PlusJakartaSans-Bold is 200 away and Inter-Regular 500, so the other family wins. A
    // character that no built-in face covers gives no face.
    const struct {
        char32_t c;
        std::uint16_t weight;
        std::vector<std::string> also_used;  // PostScript names of built-ins already tried
        const char* want;
    } cases[] = {
        {U'A', 550, {}, "Inter-Regular"},  // 150 from both 400 and 700: the first loaded
        {U'A', 600, {}, "Inter-Bold"},
        {U'A', 400, {}, "Inter-Regular"},
        {U'A', 550, {"Inter-Regular", "Inter-Bold"}, "PlusJakartaSans-Regular"},
        {U'A', 900, {"Inter-Bold"}, "PlusJakartaSans-Bold"},
        {U'\x1F3E0', 400, {}, "none"},
    };
    for (const auto& c : cases) {
        // The base face goes first in the used list; it is the face lacking the character, and the
        // host test below sees its id in the request.
        std::vector<FaceId> used{r.base};
        for (const auto& name : c.also_used)
            for (const auto& e : r.db->faces())
                if (e.info.post_script_name == name) used.push_back(e.id);
        // A separate pointer, so that a swap made by the selector would show up against r.db.
        auto db = r.db;
        const auto got = sel(c.c, used, c.weight, db);
        EXPECT_EQ(ps(*r.db, got), c.want) << c.weight;
        EXPECT_EQ(db.get(), r.db.get());  // nothing was added
    }
    // Built-in picks are not reported as emboldened, even when a regular face serves weight 550.
    EXPECT_TRUE(subs->emboldened().empty());
}

TEST(BuiltinSubstitutes, StyleOutranksWeight) {
    FontDatabase db;
    auto regular = db.load_font_data(bundled("bundled:inter")->regular)[0];
    // The loaded bold face stays in the database but is left out of the candidate list; only its
    // italic copy competes.
    FaceInfo italic_bold = *db.face(db.load_font_data(bundled("bundled:inter")->bold)[0]);
    italic_bold.style = FontStyle::Italic;
    auto ib = db.push_face_info(italic_bold);
    FaceInfo oblique = *db.face(regular);
    oblique.style = FontStyle::Oblique;
    auto ob = db.push_face_info(oblique);
    // Id 999 names no face in this database. It loses to the known faces here, yet is returned
    // when it is the sole candidate.
    const std::vector<FaceId> all{regular, ob, ib, FaceId{999}};
    // The italic copy wins at 400 though it is a bold, 300 away. The next two lines likewise take
    // the matching style over a face of exact or equal weight.
    EXPECT_EQ(rank_builtin(db, all, FontStyle::Italic, 400), ib);
    EXPECT_EQ(rank_builtin(db, all, FontStyle::Oblique, 700), ob);
    EXPECT_EQ(rank_builtin(db, all, FontStyle::Normal, 700), regular);
    EXPECT_EQ(rank_builtin(db, std::vector<FaceId>{FaceId{999}}, FontStyle::Normal, 400), FaceId{999});
    EXPECT_EQ(rank_builtin(db, std::vector<FaceId>{}, FontStyle::Normal, 400), std::nullopt);
}

TEST(HostSubstitutes, MapsHostFacesIntoTheRenderDatabaseOnce) {
    auto host = FakeDonor::table();
    // These are the host's ids. The render database assigns its own when a face is added, so the
    // two must not be mixed up.
    const FaceId snow{100}, house{101}, serif_only{102};
    host->add_face(snow, fixture_face("x_outline_520.ttf"))
        .add_face(house, fixture_face("no_os2.ttf"))
        .add_face(serif_only, fixture_face("underline_zero.ttf"))
        .map_char(U'x', snow)
        .map_char(U'y', snow)
        .map_char(U'z', serif_only, 1)
        .map_char(U'z', house)
        .embolden_from(snow, 600);
    // Naming the base face Lora gives requests family kind 1, which is what makes the host offer
    // serif_only for 'z'. Another kind would get house, and the name check below would fail.
    Render r(host, FontStyle::Italic, "Lora");
    auto subs = SvgSubstitutes::make(r.ctx);
    auto sel = subs->selector();

    auto db = r.db;  // the render starts from the context's database
    std::vector<FaceId> used{r.base};
    const auto x = sel(U'x', used, 700, db);
    ASSERT_TRUE(x);
    EXPECT_NE(db.get(), r.ctx.fonts.db.get());  // copied before adding
    // Twelve built-in faces and the base make 13; the render's copy has the one host face on top.
    EXPECT_EQ(r.ctx.fonts.db->len(), 13u);       // the context's database is unchanged
    EXPECT_EQ(db->len(), 14u);
    EXPECT_EQ(ps(*db, x), "VelXh-Regular");
    // A second character from the same host face registers nothing new.
    EXPECT_EQ(sel(U'y', used, 700, db), x);
    EXPECT_EQ(db->len(), 14u);
    // Weight 700 is past the snow face's threshold of 600. The list holds the id in the render
    // database, not the host's 100.
    EXPECT_EQ(subs->emboldened(), std::vector<FaceId>{*x});
    // The same host face once tried is refused.
    used.push_back(*x);
    // The used list holds render ids while the host answers with its own, so the refusal depends
    // on mapping one to the other before comparing. Snow is the sole donor of 'y', hence no second
    // choice.
    EXPECT_EQ(sel(U'y', used, 700, db), std::nullopt);
    // The base face's family kind (Lora: serif) reaches the host.
    EXPECT_EQ(ps(*db, sel(U'z', used, 400, db)), "VelThinLine-Regular");
    EXPECT_EQ(sel(U'q', used, 400, db), std::nullopt);
    // The face for 'z' was asked for at 400 and has no embolden row, so the list did not grow.
    EXPECT_EQ(subs->emboldened().size(), 1u);

    const auto log = host->donor_requests();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].request.face, r.base);
    EXPECT_EQ(log[0].request.weight, 700);
    EXPECT_EQ(log[0].request.style, FontStyle::Italic);
    EXPECT_EQ(log[0].request.kind, 1);
    EXPECT_EQ(log[0].request.db, r.ctx.fonts.db.get());
}

TEST(HostSubstitutes, ParallelRendersShareTheContextButNotTheirAdditions) {
    auto host = FakeDonor::table();
    host->add_face(FaceId{7}, fixture_face("x_outline_520.ttf"));
    // Must be finished before the threads start, since the fake donor is thread-safe only after
    // set-up.
    for (char32_t c = U'A'; c <= U'Z'; ++c) host->map_char(c, FaceId{7});
    host->embolden_from(FaceId{7}, 600);
    Render r(host);
    const size_t context_faces = r.db->len();
    std::vector<std::thread> threads;
    // Sized up front so that each thread writes its own element without a lock.
    std::vector<size_t> added(8), emboldened(8);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Substitutes carry the record of added and emboldened faces, so sharing one object
            // would mix the renders' results.
            auto subs = SvgSubstitutes::make(r.ctx);  // one per render
            auto sel = subs->selector();
            auto db = r.ctx.fonts.db;
            for (char32_t c = U'A'; c <= U'Z'; ++c) (void)sel(c, std::vector<FaceId>{r.base}, 700, db);
            // Read through db after the loop, because the selector may have replaced the pointer.
            // All 26 letters come from one host face, so the difference is 1.
            added[t] = db->len() - context_faces;
            emboldened[t] = subs->emboldened().size();
        });
    // Joining comes first: the threads write to the vectors and refer to locals of this test.
    for (auto& t : threads) t.join();
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(added[t], 1u);
        EXPECT_EQ(emboldened[t], 1u);
    }
    EXPECT_EQ(r.ctx.fonts.db->len(), context_faces);
}

TEST(LabelDonors, BuiltinRankingWhenTheHostHasNoFonts) {
    const FontContext ctx = FontContext::make(FontStore{}, FakeDonor::empty_host(), RenderOptions{});
    const std::vector<char32_t> chars{U'A', U'\x1F3E0', U'A'};
    // Inter never substitutes for itself; the nearest weight among the others wins.
    auto inter = label_donors(ctx, bundled("bundled:inter")->regular, 400, 0, chars);
    // The result runs parallel to the characters, with a null slot where no donor exists, so
    // callers can index it by position.
    ASSERT_EQ(inter.size(), 3u);
    ASSERT_TRUE(inter[0]);
    EXPECT_EQ(inter[0]->name, "PlusJakartaSans-Regular");
    EXPECT_TRUE(inter[0]->data.same_object(bundled("bundled:plus-jakarta")->regular));
    EXPECT_FALSE(inter[0]->outline);
    EXPECT_FALSE(inter[0]->preview_emboldens);
    EXPECT_EQ(inter[1], nullptr);
    // The repeated 'A' gets the same donor object, not an equal second one.
    EXPECT_EQ(inter[2], inter[0]);

    // This label font is not a built-in, so Inter is allowed as its substitute.
    auto fixture_label = label_donors(ctx, fixture("no_x_os2_v1.ttf"), 700, 0, chars);
    ASSERT_TRUE(fixture_label[0]);
    EXPECT_EQ(fixture_label[0]->name, "Inter-Bold");

    // Bytes that do not parse still give one null slot per character rather than an empty list.
    auto junk = label_donors(ctx, SharedBytes(std::vector<std::uint8_t>(10, 1)), 400, 0, chars);
    EXPECT_EQ(junk, (std::vector<std::shared_ptr<const LabelDonor>>(3)));
}

TEST(LabelDonors, HostAnswersAreAskedOncePerFace) {
    auto host = FakeDonor::table();
    host->add_face(FaceId{5}, fixture_face("x_outline_520.ttf")).map_char(U'x', FaceId{5}).map_char(U'y', FaceId{5});
    host->embolden_from(FaceId{5}, 600);
    const FontContext ctx = FontContext::make(FontStore{}, host, RenderOptions{});
    // Two characters from one face, one without a donor and one repeat, to separate work done per
    // character from work done per face.
    const std::vector<char32_t> chars{U'x', U'y', U'z', U'x'};
    auto got = label_donors(ctx, bundled("bundled:lora")->regular, 700, 1, chars);
    ASSERT_EQ(got.size(), 4u);
    ASSERT_TRUE(got[0]);
    EXPECT_EQ(got[1], got[0]);
    EXPECT_EQ(got[3], got[0]);
    EXPECT_EQ(got[2], nullptr);
    EXPECT_TRUE(got[0]->preview_emboldens);
    // The host is asked about characters four times, the repeat included, but builds the donor for
    // face 5 just once.
    EXPECT_EQ(host->label_donor_calls(), 1u);
    const auto log = host->donor_requests();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].request.kind, 1);
    EXPECT_EQ(log[0].request.weight, 700);
    EXPECT_NE(log[0].request.db, ctx.fonts.db.get());  // a private database with the label font

    auto junk = label_donors(ctx, SharedBytes(std::vector<std::uint8_t>(10, 1)), 400, 0, chars);
    // Four null-or-donor slots come back, while the log below stays at its earlier four entries.
    EXPECT_EQ(junk.size(), 4u);
    EXPECT_EQ(host->donor_requests().size(), 4u);  // nothing asked for an unreadable font
}
