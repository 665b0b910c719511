/*
 * Checks when two label donors count as the same one, and how a scripted fake host answers font
 * fallback requests. Small builders make donors over chosen bytes and a host with two faces,
 * answers per character, a weight threshold and outline callbacks. Tests query the host through
 * the const donor interface and read its call records through the fake itself. The last test
 * shares one host among threads and expects donors to be reused across calls.
 */
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "font_db/font_database.h"
#include "fonts/builtin_fonts.h"
#include "fonts/fallback_donor.h"
#include "support/fake_donor.h"

namespace {

using namespace vel::fonts;
using vel::test::FakeDonor;

// Builds a new vector on every call, so two calls give equal contents in separate storage. That is
// what lets the identity cases tell a shared file from one that was merely read again.
SharedBytes read_twice_source() { return SharedBytes(std::vector<std::uint8_t>{0, 1, 0, 0, 7, 7}); }

LabelDonor donor_over(SharedBytes data, std::uint32_t index, bool bold) {
    LabelDonor d;
    d.data = std::move(data);
    d.index = index;
    d.preview_emboldens = bold;
    return d;
}

TEST(LabelDonorIdentity, SameSharedBytesIndexAndEmboldening) {
    const SharedBytes file_a = read_twice_source();
    const SharedBytes file_b = read_twice_source();  // equal bytes, another read
    const SharedBytes copy_of_a = file_a;            // the same storage
    const SharedBytes& inter = bundled("bundled:inter")->regular;
    struct Case {
        LabelDonor a, b;
        bool same;
    };
    // The first row is the base pair. The next three change one thing at a time: storage, index,
    // emboldening. The last two use built-in fonts, where a second lookup must hand back the same
    // storage and bold must not pass for regular.
    const Case cases[] = {
        {donor_over(file_a, 0, false), donor_over(copy_of_a, 0, false), true},
        {donor_over(file_a, 0, false), donor_over(file_b, 0, false), false},
        {donor_over(file_a, 0, false), donor_over(file_a, 1, false), false},
        {donor_over(file_a, 0, false), donor_over(file_a, 0, true), false},
        {donor_over(inter, 0, true), donor_over(bundled("bundled:inter")->regular, 0, true), true},
        {donor_over(inter, 0, false), donor_over(bundled("bundled:inter")->bold, 0, false), false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(same_donor(cases[i].a, cases[i].b), cases[i].same) << "case " << i;
        EXPECT_EQ(same_donor(cases[i].b, cases[i].a), cases[i].same) << "case " << i;
    }
}

TEST(FakeDonor, EmptyHostKnowsNothing) {
    const auto host = FakeDonor::empty_host();
    const FallbackDonor& d = *host;
    DonorRequest req;
    req.face = FaceId{3};
    EXPECT_TRUE(d.is_empty());
    EXPECT_FALSE(d.donor(U'\u05d0', req));
    EXPECT_FALSE(d.face(FaceId{0}));
    EXPECT_FALSE(d.preview_emboldens(FaceId{0}, 900));
    EXPECT_EQ(d.label_donor(FaceId{0}, 400), nullptr);
    EXPECT_FALSE(d.outline_fallback());
    EXPECT_EQ(host->donor_calls(), 1u);  // asked, even though it knows nothing
}

// Two host faces: a sans face donating Hebrew, and a serif face donating it for
// serif requests only; the sans face is drawn emboldened from weight 600.
std::shared_ptr<FakeDonor> scripted_host() {
    auto host = FakeDonor::table();
    FaceInfo sans;
    sans.data = bundled("bundled:manrope")->regular;
    sans.post_script_name = "Manrope-Regular";
    sans.families = {{"Manrope"}};
    FaceInfo serif;
    serif.data = bundled("bundled:lora")->regular;
    serif.post_script_name = "Lora-Regular";
    serif.families = {{"Lora"}};
    // The serif entry is tied to kind 1, while the sans entry names no kind and so answers the
    // others. With both present for the same character, kind 1 must get face 11 and kinds 0 and 2
    // must get face 10.
    host->add_face(FaceId{10}, sans)
        .add_face(FaceId{11}, serif)
        .map_char(U'\u05d0', FaceId{11}, 1)
        .map_char(U'\u05d0', FaceId{10})
        .map_char(U'x', FaceId{99})  // a face the host does not know gives nothing
        .embolden_from(FaceId{10}, 600)
        .set_label_outline([](std::uint16_t weight, std::uint16_t glyph) -> std::optional<GlyphOutline> {
            if (glyph == 0) return std::nullopt;
            GlyphOutline o;
            // The point carries the weight and glyph number as its coordinates, so a test can see
            // which arguments reached the callback: weight 400 and glyph 36 give p = {400, 36}.
            o.segments.push_back({OutlineSegment::Verb::Move, {float(weight), float(glyph)}});
            o.segments.push_back({OutlineSegment::Verb::Close, {}});
            return o;
        })
        .set_outline_fallback([](const FontDatabase&, FaceId face, std::uint16_t, std::uint16_t glyph) {
            return face.value == 11 && glyph == 5 ? std::optional<GlyphOutline>(GlyphOutline{}) : std::nullopt;
        });
    return host;
}

TEST(FakeDonor, TableAnswersByCharacterKindAndWeight) {
    const auto host = scripted_host();
    const FallbackDonor& d = *host;
    EXPECT_FALSE(d.is_empty());

    struct Case {
        char32_t c;
        std::uint8_t kind;
        std::optional<FaceId> expected;
    };
    const Case cases[] = {{U'\u05d0', 0, FaceId{10}}, {U'\u05d0', 1, FaceId{11}}, {U'\u05d0', 2, FaceId{10}},
                          {U'x', 0, std::nullopt},    {U'y', 0, std::nullopt}};
    for (const Case& c : cases) {
        DonorRequest req;
        req.face = FaceId{1};
        req.weight = 700;
        req.kind = c.kind;
        EXPECT_EQ(d.donor(c.c, req), c.expected) << std::uint32_t(c.c) << " kind " << int(c.kind);
    }
    // Requests that found nothing are logged too, so the log has one entry per case, in call
    // order; log[1] is the kind 1 request.
    const auto log = host->donor_requests();
    ASSERT_EQ(log.size(), std::size(cases));
    EXPECT_EQ(log[1].request.kind, 1);
    EXPECT_EQ(log[1].request.weight, 700);

    EXPECT_EQ(d.face(FaceId{11})->post_script_name, "Lora-Regular");
    EXPECT_FALSE(d.preview_emboldens(FaceId{10}, 500));
    EXPECT_TRUE(d.preview_emboldens(FaceId{10}, 600));
    EXPECT_FALSE(d.preview_emboldens(FaceId{11}, 900));

    // A donor shares the host's bytes and carries the host's outline callback.
    const auto regular = d.label_donor(FaceId{10}, 400);
    const auto bold = d.label_donor(FaceId{10}, 700);
    ASSERT_TRUE(regular && bold);
    EXPECT_TRUE(regular->data.same_object(bundled("bundled:manrope")->regular));
    EXPECT_EQ(regular->name, "Manrope-Regular");
    EXPECT_FALSE(same_donor(*regular, *bold));
    EXPECT_TRUE(bold->preview_emboldens);
    ASSERT_TRUE(regular->outline);
    EXPECT_EQ(regular->outline(400, 36)->segments[0].p[1], 36.0f);
    EXPECT_FALSE(regular->outline(400, 0));
    EXPECT_EQ(d.label_donor(FaceId{99}, 400), nullptr);

    const auto fallback = d.outline_fallback();
    ASSERT_TRUE(fallback);
    const FontDatabase empty_db;  // the fake never looks into the database
    EXPECT_TRUE((*fallback)(empty_db, FaceId{11}, 400, 5));
    EXPECT_FALSE((*fallback)(empty_db, FaceId{10}, 400, 5));
}

TEST(FakeDonor, ConcurrentCallersShareOneDonorPerFaceAndEmboldening) {
    const auto host = scripted_host();
    constexpr int kThreads = 8, kCalls = 200;
    // Each thread appends to its own inner vector, and the outer one has its full size before any
    // thread starts, so the results need no lock.
    std::vector<std::vector<const LabelDonor*>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            DonorRequest req;
            for (int i = 0; i < kCalls; ++i) {
                // Odd calls ask for 700 and even ones for 400, on either side of the 600
                // threshold, so each thread keeps switching between the two donors.
                req.weight = std::uint16_t(i % 2 ? 700 : 400);
                const auto face = host->donor(U'\u05d0', req);
                // Just the address is stored, and it is not dereferenced later. Counting addresses
                // works because the host is expected to keep handing out the same objects.
                got[t].push_back(host->label_donor(*face, req.weight).get());
            }
        });
    for (auto& th : threads) th.join();
    std::set<const LabelDonor*> distinct;
    for (const auto& v : got) distinct.insert(v.begin(), v.end());
    EXPECT_EQ(distinct.size(), 2u);  // one regular and one emboldened donor
    // 8 threads times 200 calls is 1600; a lost count or log entry under contention would show
    // here.
    EXPECT_EQ(host->donor_calls(), std::size_t(kThreads * kCalls));
    EXPECT_EQ(host->donor_requests().size(), std::size_t(kThreads * kCalls));
}

}  // namespace
