#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "font_db/font_database.h"
#include "fonts/builtin_fonts.h"
#include "host_fonts/system_fonts.h"
#include "label_text/sfnt_tables.h"

using namespace vel;
using namespace vel::host_fonts;
using fonts::FaceId;

namespace {

struct FontEnvironment : ::testing::Environment {
    void SetUp() override {
        setenv("FONTCONFIG_FILE", HOST_FONTCONFIG_FILE, 1);
        setenv("LANG", "C.UTF-8", 1);
    }
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new FontEnvironment);

class SystemFontsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto ids = db_.load_font_data(fonts::bundled_fonts()[0].regular);  // Inter
        ASSERT_FALSE(ids.empty());
        inter_ = ids.front();
    }
    fonts::DonorRequest request(std::uint16_t weight = 400) const {
        fonts::DonorRequest r;
        r.face = inter_;
        r.db = &db_;
        r.weight = weight;
        return r;
    }
    std::string family_of(std::optional<FaceId> id) const {
        if (!id) return "(none)";
        auto f = donors_.face(*id);
        return f && !f->families.empty() ? f->families.front().name : "(nameless)";
    }
    fonts::FontDatabase db_;
    FaceId inter_;
    SystemFonts donors_;
};

// The faces fontconfig's sorted set gives for the test configuration; the
// WebKitGTK comparison shows the preview takes the same ones (equal widths).
TEST_F(SystemFontsTest, DonorPerCharacter) {
    EXPECT_FALSE(donors_.is_empty());
    struct Case {
        char32_t c;
        const char* family;
    };
    // DejaVu Sans comes before the Noto script faces in the sorted set for
    // "en" and covers Hebrew and Arabic; emoji-presentation characters ask for
    // a colour face, as WebKitGTK does (DejaVu has U+1F600 too).
    for (Case c : {Case{U'\u05D0', "DejaVu Sans"}, Case{U'\u0633', "DejaVu Sans"},
                   Case{U'\U0001F600', "Noto Color Emoji"}, Case{U'\u0301', "Noto Sans"},
                   Case{U'\u0E01', "Noto Sans Thai"}, Case{U'\U0001F9FF', "Noto Color Emoji"}}) {
        auto id = donors_.donor(c.c, request());
        EXPECT_EQ(family_of(id), c.family) << std::hex << std::uint32_t(c.c);
    }
    auto cjk = donors_.donor(U'東', request());
    ASSERT_TRUE(cjk);
    EXPECT_NE(family_of(cjk).find("Noto Sans CJK"), std::string::npos);
}

// Every answer, none included, is cached per character and requesting face;
// a face missing from the caller's database gets none and caches nothing.
TEST_F(SystemFontsTest, AnswersAreCachedAndUnknownFacesIgnored) {
    auto& host = HostFonts::instance();
    const char32_t nobody = U'\U000F0001';  // private use: no test font draws it
    EXPECT_FALSE(donors_.donor(nobody, request()));
    std::size_t searches = host.searches();
    EXPECT_FALSE(donors_.donor(nobody, request()));
    auto first = donors_.donor(U'\u05D1', request());
    std::size_t after_first = host.searches();
    EXPECT_EQ(donors_.donor(U'\u05D1', request()), first);
    EXPECT_EQ(host.searches(), after_first);
    EXPECT_EQ(after_first, searches + 1);

    fonts::DonorRequest stranger = request();
    stranger.face = FaceId{9999};
    EXPECT_FALSE(donors_.donor(U'\u05D2', stranger));
    EXPECT_EQ(host.searches(), after_first);
    stranger.db = nullptr;
    EXPECT_FALSE(donors_.donor(U'\u05D2', stranger));
}

TEST_F(SystemFontsTest, SyntheticBoldAndLabelDonors) {
    auto hebrew = donors_.donor(U'\u05D0', request(400));
    auto emoji = donors_.donor(U'\U0001F600', request(700));
    ASSERT_TRUE(hebrew && emoji);
    auto face = donors_.face(*hebrew);
    ASSERT_TRUE(face);
    ASSERT_LT(face->weight, 600);
    // WebKitGTK never thickens a fallback face, whatever the weight asked for.
    for (std::uint16_t w : {400, 599, 600, 700, 900}) {
        EXPECT_FALSE(donors_.preview_emboldens(*hebrew, w)) << w;
        EXPECT_FALSE(donors_.preview_emboldens(*emoji, w)) << w;
    }
    EXPECT_FALSE(donors_.preview_emboldens(FaceId{9999}, 700));

    auto a = donors_.label_donor(*hebrew, 700), b = donors_.label_donor(*hebrew, 600);
    auto c = donors_.label_donor(*hebrew, 400);
    ASSERT_TRUE(a && b && c);
    EXPECT_TRUE(fonts::same_donor(*a, *b));
    EXPECT_TRUE(fonts::same_donor(*a, *c));  // one drawing at every weight
    EXPECT_FALSE(a->preview_emboldens);
    EXPECT_EQ(a->name, face->post_script_name);
    ASSERT_TRUE(a->outline);
    auto outline = a->outline(700, 10);
    ASSERT_TRUE(outline);
    EXPECT_GT(outline->segments.size(), 3u);
    EXPECT_EQ(donors_.label_donor(FaceId{9999}, 400), nullptr);

    auto fallback = donors_.outline_fallback();
    ASSERT_TRUE(fallback);
    fonts::FontDatabase db;
    auto ids = db.load_font_data(face->data);
    ASSERT_FALSE(ids.empty());
    EXPECT_TRUE((*fallback)(db, ids.front(), 400, 10));
    EXPECT_FALSE((*fallback)(db, FaceId{9999}, 400, 10));
    EXPECT_EQ(donors_.cache_id(), "velmorant_desktop_lib::host_fonts::SystemFonts");
    EXPECT_EQ(donors_.cache_id().size(), 46u);
}

// Many workers asking at once get the answers one worker gets.
TEST_F(SystemFontsTest, ConcurrentRequests) {
    const std::u32string chars = U"\u05D3\u05D4\u0634\u4E00\u4E8C\u0302";
    std::vector<std::optional<FaceId>> expected;
    for (char32_t c : chars) expected.push_back(donors_.donor(c, request(500)));
    std::vector<std::thread> workers;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 8; ++t)
        workers.emplace_back([&] {
            for (std::size_t i = 0; i < chars.size(); ++i) {
                if (donors_.donor(chars[i], request(500)) != expected[i]) ++mismatches;
                if (expected[i]) (void)donors_.label_donor(*expected[i], 700);
            }
        });
    for (auto& w : workers) w.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// WebKitGTK's metrics: hhea, or typo when USE_TYPO_METRICS is set; at the
// size asked for. Unreadable data answers nothing.
TEST(HostAscentDescent, HheaOrTypoAtSize) {
    for (const auto& bf : fonts::bundled_fonts()) {
        auto t = label_text::SfntTables::parse(bf.regular.span(), 0);
        auto os2 = label_text::read_os2(*t);
        auto hhea = label_text::read_hhea(*t);
        bool typo = os2 && os2->use_typo_metrics();
        double asc = typo ? os2->typo_ascender : hhea->ascender;
        double desc = typo ? -os2->typo_descender : -hhea->descender;
        auto ad = host_ascent_descent(bf.regular.span(), 0, {}, 1000);
        ASSERT_TRUE(ad) << bf.family;
        auto upem = label_text::be_u16(*t->table(fonts::make_tag('h', 'e', 'a', 'd')), 18);
        EXPECT_NEAR(ad->ascent, asc * 1000 / *upem, 1e-9) << bf.family;
        EXPECT_NEAR(ad->descent, desc * 1000 / *upem, 1e-9) << bf.family;
    }
    std::vector<std::uint8_t> junk(100, 3);
    EXPECT_FALSE(host_ascent_descent(junk, 0, {}, 20));
    auto opts = host_render_options();
    EXPECT_EQ(opts.engine, fonts::PreviewEngine::WebKit);
    ASSERT_TRUE(opts.text_stack.core_text());
    EXPECT_EQ(opts.text_stack.core_text()->ascent_descent, &host_ascent_descent);
}

}  // namespace

// Fontconfig keeps a few internal allocations of its sort cache for the
// process; they are not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
