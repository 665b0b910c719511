#include <gtest/gtest.h>

#include "fonts/builtin_fonts.h"
#include "label_text/label_font.h"
#include "label_text/sfnt_tables.h"
#include "test_fonts.h"

using namespace vel;
using namespace vel::label_text;
using fonts::make_tag;

namespace {

// Every reader over every prefix of a real font and of a fixture with trak
// and fvar: nothing may read past the end (ASan watches), answers only shrink.
TEST(SfntTables, TruncatedFontsReadAsAbsentNeverOutOfBounds) {
    for (const auto& bytes : {fixture_font("trak_opsz.ttf"), fixture_font("var_no_stat.ttf"),
                              fonts::bundled_fonts()[0].regular}) {
        std::size_t step = std::max<std::size_t>(1, bytes.size() / 1500);
        for (std::size_t len = 0; len <= bytes.size(); len += (len < 2048 ? 1 : step)) {
            std::vector<std::uint8_t> cut(bytes.data(), bytes.data() + len);
            auto t = SfntTables::parse(cut, 0);
            if (t) {
                (void)read_os2(*t);
                (void)read_hhea(*t);
                (void)has_positioning_tables(*t);
                if (auto trak = read_horizontal_trak(*t)) (void)normal_tracking(*trak, 17);
                (void)fvar_axis_default(*t, make_tag('o', 'p', 's', 'z'));
            }
            (void)preview_tracking(fonts::PreviewEngine::WebKit, cut);
            (void)make_label_font(fonts::SharedBytes(cut), 400, nullptr, 0);
        }
    }
}

// A kern table with a cross-stream subtable makes WebKit round y up; the
// flag must come from the coverage bits of either kern format.
TEST(SfntTables, KernCrossStreamCoverage) {
    auto sfnt_with_kern = [](std::vector<std::uint8_t> kern) {
        std::vector<std::uint8_t> f = {0, 1, 0, 0, 0, 1, 0, 16, 0, 0, 0, 0, 'k', 'e', 'r', 'n', 0, 0, 0, 0,
                                       0, 0, 0, 28, 0, 0, 0, std::uint8_t(kern.size())};
        f.insert(f.end(), kern.begin(), kern.end());
        return f;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> kern;
        bool cross;
    };
    const Case cases[] = {
        {"ms plain", {0, 0, 0, 1, 0, 0, 0, 6, 0x00, 0x01}, false},
        {"ms cross-stream", {0, 0, 0, 1, 0, 0, 0, 6, 0x00, 0x05}, true},
        {"apple plain", {0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 8, 0x00, 0x00, 0, 0}, false},
        {"apple cross-stream", {0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 8, 0x40, 0x00, 0, 0}, true},
        {"ms truncated", {0, 0, 0, 3, 0, 0, 0, 6}, false},
        {"ms length 0 loops never", {0, 0, 0, 9, 0, 0, 0, 0, 0x00, 0x00}, false},
    };
    for (const auto& c : cases) {
        auto bytes = sfnt_with_kern(c.kern);
        auto t = SfntTables::parse(bytes, 0);
        ASSERT_TRUE(t) << c.name;
        EXPECT_EQ(has_positioning_tables(*t), c.cross) << c.name;
    }
}

TEST(SfntTables, CollectionIndexAndGarbage) {
    std::vector<std::uint8_t> garbage(64, 0xAB);
    EXPECT_FALSE(SfntTables::parse(garbage, 0));
    auto inter = fonts::bundled_fonts()[0].regular;
    EXPECT_TRUE(SfntTables::parse(inter.span(), 0));
    EXPECT_FALSE(SfntTables::parse(inter.span(), 1));
}

}  // namespace
