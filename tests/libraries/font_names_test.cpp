// Family and display names from name tables: fixture fonts with chosen
// records, Debian's DejaVu fonts, bytes that are no font, and the record rules.
#include <gtest/gtest.h>

#include "libraries/font_names.h"
#include "support.h"

namespace vel::libraries {
namespace {

struct NameCase {
    std::string path;
    std::string fallback;
    std::string family;
    std::string display;
};

TEST(FontNames, FamilyAndDisplayNames) {
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
    const NameCase cases[] = {
        {testing::fixture("fonts/static_bold.ttf"), "x.ttf", "Vel Lib", "Vel Lib Bold"},
        {testing::fixture("fonts/regular_caps.ttf"), "x.ttf", "Vel Lib", "Vel Lib"},
        {testing::fixture("fonts/regular_italic.ttf"), "x.ttf", "Vel Lib", "Vel Lib Regular Italic"},
        {testing::fixture("fonts/family_has_style.ttf"), "x.ttf", "Foo Bold", "Foo Bold"},
        {testing::fixture("fonts/typographic.ttf"), "x.ttf", "Vel Typo", "Vel Typo Light Italic"},
        {testing::fixture("fonts/Mac-Only_Names.ttf"), "Mac-Only_Names.ttf", "Mac Only Names", "Mac Only Names"},
        {testing::fixture("fonts/blank_english.ttf"), "x.ttf", "", " Bold"},
        {testing::fixture("fonts/variable.ttf"), "x.ttf", "Vel Var", "Vel Var"},
        {dejavu + "DejaVuSans-Bold.ttf", "x.ttf", "DejaVu Sans", "DejaVu Sans Bold"},
        // Typographic family "DejaVu Sans", subfamily "Condensed Oblique".
        {dejavu + "DejaVuSansCondensed-Oblique.ttf", "x.ttf", "DejaVu Sans", "DejaVu Sans Condensed Oblique"},
        {dejavu + "DejaVuSans.ttf", "x.ttf", "DejaVu Sans", "DejaVu Sans Book"},  // only "Regular" is dropped
    };
    for (const NameCase& c : cases) {
        const auto bytes = testing::read_bytes(c.path);
        ASSERT_FALSE(bytes.empty()) << c.path;
        EXPECT_EQ(extract_family_name(bytes, c.fallback), c.family) << c.path;
        EXPECT_EQ(extract_display_name(bytes, c.fallback), c.display) << c.path;
    }
}

TEST(FontNames, UnparsableBytesTakeTheFallback) {
    const std::string text = "not a font at all";
    const std::vector<std::uint8_t> junk(text.begin(), text.end());
    // A Type 1 style header is no sfnt either, even though FreeType reads it.
    const std::string pfa = "%!PS-AdobeFont-1.0: Foo 001.000\n";
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string fallback, name;
    };
    const Case cases[] = {
        {junk, "My-Font_Light.ttf", "My Font Light"},
        {junk, "Brand-Sans_Condensed.otf", "Brand Sans Condensed"},
        {{}, "plain", "plain"},
        {junk, "", "Custom Font"},
        {junk, "0123456789abcdef.ttf", "0123456789abcdef"},
        {std::vector<std::uint8_t>(pfa.begin(), pfa.end()), "a.b.ttf", "a.b"},
        {{0x00, 0x01, 0x00, 0x00, 0x00}, "trunc.ttf", "trunc"},  // signature, then nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(extract_family_name(c.bytes, c.fallback), c.name) << c.fallback;
        EXPECT_EQ(extract_display_name(c.bytes, c.fallback), c.name) << c.fallback;
    }
}

FontNameRecord rec(std::uint16_t platform, std::uint16_t encoding, std::uint16_t language, std::uint16_t id,
                   std::string bytes) {
    return {platform, encoding, language, id, std::move(bytes)};
}

std::string be16(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) {
        out.push_back(static_cast<char>(c >> 8));
        out.push_back(static_cast<char>(c & 0xFF));
    }
    return out;
}

TEST(FontNames, PickNameRules) {
    // US English Windows first, in table order; else the first readable record.
    const std::vector<FontNameRecord> records = {
        rec(1, 0, 0, 1, "Mac Family"),                       // never read
        rec(3, 1, 0x0407, 1, be16(u"Deutsch")),              // readable, not US English
        rec(3, 10, 0x0409, 1, be16(u"Full repertoire")),     // encoding 10 is not read
        rec(3, 1, 0x0409, 1, be16(u"\xD800x")),              // unpaired surrogate: unreadable
        rec(3, 1, 0x0409, 1, be16(u" \u00A0English\u3000") + "\x41"),  // trailing odd byte ignored
        rec(0, 3, 0, 2, be16(u"Unicode \U0001F600")),
        rec(1, 0, 0, 16, "Mac typographic"),
    };
    EXPECT_EQ(pick_name(records, 1), "English");
    EXPECT_EQ(pick_name(records, 2), "Unicode \xF0\x9F\x98\x80");
    EXPECT_EQ(pick_name(records, 16), std::nullopt);
    EXPECT_EQ(pick_name(records, 17), std::nullopt);
    const std::vector<FontNameRecord> no_english = {rec(3, 1, 0x0407, 1, be16(u"Deutsch"))};
    EXPECT_EQ(pick_name(no_english, 1), "Deutsch");
}

TEST(FontNames, RecordsComeInTableOrder) {
    auto info = read_font_names(testing::read_bytes(testing::fixture("fonts/typographic.ttf")));
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->variable);
    ASSERT_FALSE(info->records.empty());
    // Mac records (platform 1) come before Windows ones in the table.
    EXPECT_EQ(info->records.front().platform, 1);
    auto var = read_font_names(testing::read_bytes(testing::fixture("fonts/variable.ttf")));
    ASSERT_TRUE(var);
    EXPECT_TRUE(var->variable);
}

}  // namespace
}  // namespace vel::libraries
