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
                              fixture_font("bitmap_strike_24.ttf"), fonts::bundled_fonts()[0].regular}) {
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
                for (std::uint32_t g : {0u, 1u, 3u, 70000u}) (void)has_strike_image(*t, g);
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

// Big-endian writers for hand-made tables.
void put16(std::vector<std::uint8_t>& v, unsigned x) {
    v.push_back(std::uint8_t(x >> 8));
    v.push_back(std::uint8_t(x));
}
void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    put16(v, x >> 16);
    put16(v, x & 0xFFFF);
}

// An sfnt holding the given tables, in order.
std::vector<std::uint8_t> sfnt_of(const std::vector<std::pair<fonts::Tag, std::vector<std::uint8_t>>>& tables) {
    std::vector<std::uint8_t> f;
    put32(f, 0x00010000);
    put16(f, unsigned(tables.size()));
    put16(f, 0);
    put16(f, 0);
    put16(f, 0);
    std::uint32_t at = 12 + 16 * std::uint32_t(tables.size());
    for (const auto& [tag, body] : tables) {
        put32(f, tag);
        put32(f, 0);
        put32(f, at);
        put32(f, std::uint32_t(body.size()));
        at += std::uint32_t(body.size());
    }
    for (const auto& t : tables) f.insert(f.end(), t.second.begin(), t.second.end());
    return f;
}

// One strike of a bitmap location table: its ppem, the glyph range of its one
// index subtable, and that subtable (header included).
struct Strike {
    std::uint8_t ppem;
    std::uint16_t first, last;
    std::vector<std::uint8_t> subtable;
};

std::vector<std::uint8_t> location_table(const std::vector<Strike>& strikes) {
    std::vector<std::uint8_t> t;
    put32(t, 0x00020000);
    put32(t, std::uint32_t(strikes.size()));
    std::uint32_t array_at = 8 + 48 * std::uint32_t(strikes.size());
    for (const auto& s : strikes) {
        put32(t, array_at);
        put32(t, 8 + std::uint32_t(s.subtable.size()));
        put32(t, 1);
        put32(t, 0);
        t.insert(t.end(), 24, 0);  // line metrics
        put16(t, s.first);
        put16(t, s.last);
        t.insert(t.end(), {s.ppem, s.ppem, 1, 1});
        array_at += 8 + std::uint32_t(s.subtable.size());
    }
    for (const auto& s : strikes) {
        put16(t, s.first);
        put16(t, s.last);
        put32(t, 8);
        t.insert(t.end(), s.subtable.begin(), s.subtable.end());
    }
    return t;
}

// Index subtable: header (format, image format 1, image data offset 4), then
// the values, each written in 32 bits when `wide`, else in 16.
std::vector<std::uint8_t> subtable(unsigned format, const std::vector<std::uint32_t>& values, bool wide) {
    std::vector<std::uint8_t> v;
    put16(v, format);
    put16(v, 1);
    put32(v, 4);
    for (auto x : values) wide ? put32(v, x) : put16(v, x);
    return v;
}

constexpr fonts::Tag kEBDT = make_tag('E', 'B', 'D', 'T');
constexpr fonts::Tag kEBLC = make_tag('E', 'B', 'L', 'C');

// Which glyphs have a strike image, through each index format, the choice of
// the largest strike, the bounds of the data table and the bdat preference.
TEST(SfntTables, BitmapStrikeImages) {
    const std::vector<std::uint8_t> data(64, 0);  // EBDT: version and 60 bytes of images
    // Glyphs 4..6, images of 10 bytes; glyph 5 has none (two equal offsets).
    const auto fmt1 = subtable(1, {0, 10, 10, 20}, true);
    const auto fmt3 = subtable(3, {0, 10, 10, 20}, false);
    const auto fmt2 = subtable(2, {0, 10, 0, 0, 0, 0}, false);  // image size 10, big metrics
    const auto fmt2_huge = subtable(2, {0, 0xFFFF, 0, 0, 0, 0}, false);
    const auto fmt4 = subtable(4, {0, 2, 4, 0, 6, 10, 0xFFFF, 20}, false);  // (4, 0), (6, 10), end at 20
    const auto fmt5 = subtable(5, {0, 10, 0, 0, 0, 0, 0, 2, 4, 6}, false);
    const auto fmt9 = subtable(9, {0, 10}, true);
    const auto past_end = subtable(1, {0, 10, 10, 1000}, true);
    struct Case {
        const char* name;
        std::vector<Strike> strikes;
        std::vector<bool> want;  // glyphs 3 to 7
    };
    const Case cases[] = {
        {"format 1", {{24, 4, 6, fmt1}}, {false, true, false, true, false}},
        {"format 3", {{24, 4, 6, fmt3}}, {false, true, false, true, false}},
        {"format 2", {{24, 4, 6, fmt2}}, {false, true, true, true, false}},
        {"format 2 beyond the data", {{24, 4, 6, fmt2_huge}}, {false, false, false, false, false}},
        {"format 4", {{24, 4, 6, fmt4}}, {false, true, false, true, false}},
        {"format 5", {{24, 4, 6, fmt5}}, {false, true, false, true, false}},
        {"unknown format", {{24, 4, 6, fmt9}}, {false, false, false, false, false}},
        {"image past the data", {{24, 4, 6, past_end}}, {false, true, false, false, false}},
        // Only the largest strike counts: glyph 4 is in the 12 ppem one only.
        {"largest strike", {{12, 4, 4, subtable(1, {0, 10}, true)}, {24, 6, 6, subtable(1, {0, 10}, true)}},
         {false, false, false, true, false}},
    };
    for (const auto& c : cases) {
        auto bytes = sfnt_of({{kEBDT, data}, {kEBLC, location_table(c.strikes)}});
        auto t = SfntTables::parse(bytes, 0);
        ASSERT_TRUE(t) << c.name;
        for (std::uint32_t g = 3; g <= 7; ++g) EXPECT_EQ(has_strike_image(*t, g), c.want[g - 3]) << c.name << " " << g;
    }

    // bdat/bloc come before EBDT/EBLC; a data table without its location table has no images.
    auto both = sfnt_of({{make_tag('b', 'd', 'a', 't'), data},
                         {make_tag('b', 'l', 'o', 'c'), location_table({{24, 4, 4, subtable(1, {0, 10}, true)}})},
                         {kEBDT, data},
                         {kEBLC, location_table({{24, 6, 6, subtable(1, {0, 10}, true)}})}});
    auto t = SfntTables::parse(both, 0);
    ASSERT_TRUE(t);
    EXPECT_TRUE(has_strike_image(*t, 4));
    EXPECT_FALSE(has_strike_image(*t, 6));
    auto lone = sfnt_of({{kEBDT, data}});
    EXPECT_FALSE(has_strike_image(*SfntTables::parse(lone, 0), 4));

    // Every prefix of a location table reads safely (ASan watches) and never
    // finds more than the whole table.
    for (const auto& sub : {fmt1, fmt4, fmt5}) {
        const auto loc = location_table({{24, 4, 6, sub}});
        for (std::size_t len = 0; len <= loc.size(); ++len) {
            auto bytes = sfnt_of({{kEBDT, data}, {kEBLC, std::vector<std::uint8_t>(loc.begin(), loc.begin() + len)}});
            auto cut = SfntTables::parse(bytes, 0);
            ASSERT_TRUE(cut);
            EXPECT_FALSE(has_strike_image(*cut, 5));
            // Header, size record, array entry and subtable header come first.
            if (len < 8 + 48 + 8 + 8) {
                EXPECT_FALSE(has_strike_image(*cut, 4)) << len;
            }
            if (len == loc.size()) {
                EXPECT_TRUE(has_strike_image(*cut, 4));
            }
        }
    }

    // The fixture made by fontTools: glyphs 1 (image only) and 3 (outline and
    // image) have images, glyph 2 (outline only) does not.
    auto fixture = fixture_font("bitmap_strike_24.ttf");
    auto ft = SfntTables::parse(fixture.span(), 0);
    ASSERT_TRUE(ft);
    EXPECT_TRUE(has_strike_image(*ft, 1));
    EXPECT_FALSE(has_strike_image(*ft, 2));
    EXPECT_TRUE(has_strike_image(*ft, 3));
    EXPECT_FALSE(has_strike_image(*ft, 0));
}

TEST(SfntTables, CollectionIndexAndGarbage) {
    std::vector<std::uint8_t> garbage(64, 0xAB);
    EXPECT_FALSE(SfntTables::parse(garbage, 0));
    auto inter = fonts::bundled_fonts()[0].regular;
    EXPECT_TRUE(SfntTables::parse(inter.span(), 0));
    EXPECT_FALSE(SfntTables::parse(inter.span(), 1));
}

}  // namespace
