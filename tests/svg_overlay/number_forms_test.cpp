/*
 * Table-driven checks of the text helpers used when building SVG: fixed two-decimal and shortest
 * number text, XML escaping, font-family attributes and UTF-16 lengths. Each test feeds literal
 * inputs to one function and compares the exact output. The functions are called independently and
 * share no state, so a failing row points at a single helper.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/svg_number_forms.h"
#include "svg_overlay/xml_escape.h"

using namespace vel::svg_overlay;

// 0.125 is exactly 1/8 in binary, so it is a true tie and goes outward to 0.13, where half-to-even
// would give 0.12. A result that rounds to zero loses its sign: -0.001 gives "0.00".
TEST(Fmt2, RoundsTiesAwayFromZeroAndExactValuesOtherwise) {
    const struct {
        double v;
        const char* want;
    } cases[] = {
        {0.125, "0.13"},   {0.375, "0.38"},     {0.625, "0.63"},  {0.875, "0.88"},   {2.375, "2.38"},
        {2.5, "2.50"},     {-0.125, "-0.13"},   {-0.625, "-0.63"}, {-0.001, "0.00"}, {-0.0, "0.00"},
        {1.005, "1.00"},  // the nearest double lies below the tie
        {12.3456, "12.35"}, {0.0, "0.00"},     {-12.3456, "-12.35"}, {1e6 + 0.125, "1000000.13"},
        {0.1 + 0.2, "0.30"}, {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "inf"}, {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(fmt2(c.v), c.want) << c.v;
}

// Unlike fmt2, the sign of negative zero is kept. 16777217 is 2^24 + 1, which a float can't hold,
// so the literal is already 16777216 before formatting. Very large and very small values are
// written out with zeros instead of an exponent.
TEST(FmtF32, ShortestTextWithoutExponent) {
    const struct {
        float v;
        const char* want;
    } cases[] = {
        {4000.0f, "4000"},     {0.35f, "0.35"},   {1e-7f, "0.0000001"}, {1.5f, "1.5"},  {-0.0f, "-0"},
        {0.0f, "0"},           {2.0f, "2"},       {-3.25f, "-3.25"},    {0.1f, "0.1"},  {1e10f, "10000000000"},
        {16777217.0f, "16777216"}, {std::numeric_limits<float>::quiet_NaN(), "NaN"},
        {std::numeric_limits<float>::infinity(), "inf"}, {-std::numeric_limits<float>::infinity(), "-inf"},
        {3.44f * 2.0f, "6.88"}, {1e30f, "1000000000000000000000000000000"}, {-1.5e-10f, "-0.00000000015"},
        {123456.79f, "123456.79"}, {3.4028235e38f, "340282350000000000000000000000000000000"},
        {1.4e-45f, "0.000000000000000000000000000000000000000000001"},
    };
    for (const auto& c : cases) EXPECT_EQ(fmt_f32(c.v), c.want) << c.v;
    // This is 2^32 - 1, which would print as -1 if it passed through a signed 32-bit integer.
    EXPECT_EQ(fmt_u32(4294967295u), "4294967295");
}

// Tab, line feed and carriage return survive, while other control characters vanish without a
// replacement. The DEL literals are split in two because "\x7fb" would be read as one longer hex
// escape.
TEST(XmlEscape, EscapesMarkupAndDropsCharactersXmlCannotCarry) {
    const struct {
        const char* in;
        const char* want;
    } cases[] = {
        {"a<b & 'c'", "a&lt;b &amp; &apos;c&apos;"},
        {"\"q\" > p", "&quot;q&quot; &gt; p"},
        {"", ""},
        {"\x01\x02\x1f", ""},
        {"tab\there\nline\rcr", "tab\there\nline\rcr"},
        {"a\x7f" "b", "a\x7f" "b"},                      // DEL is allowed in XML 1.0
        {"x\xEF\xBF\xBEy\xEF\xBF\xBFz", "xyz"},          // U+FFFE, U+FFFF
        {"\xEF\xBF\xBD\xEF\xBC\x9C", "\xEF\xBF\xBD\xEF\xBC\x9C"},  // U+FFFD and a fullwidth sign stay
        {"caf\xC3\xA9 \xF0\x9F\x8F\xA0", "caf\xC3\xA9 \xF0\x9F\x8F\xA0"},
    };
    for (const auto& c : cases) EXPECT_EQ(xml_escape(c.in), c.want) << c.in;
}

// Names are split at commas, trimmed and stripped of quotes; empty ones are dropped, and a list
// with nothing left becomes sans-serif. Keywords match in any case but keep their spelling. In
// "Jo's <Font>" the apostrophe goes, as it would end the quoted name, and the angle brackets are
// escaped.
TEST(CssFamilyAttr, QuotesNamesAndKeepsGenericKeywords) {
    const struct {
        const char* in;
        const char* want;
    } cases[] = {
        {" Inter 24pt, 'Inter' ,SANS-SERIF", "'Inter 24pt', 'Inter', SANS-SERIF"},
        {"", "sans-serif"},
        {" , \"\" ,' ', ,", "sans-serif"},
        {"Monospace", "Monospace"},
        {"Jo's <Font>", "'Jos &lt;Font&gt;'"},
        {"Lora, serif", "'Lora', serif"},
        {"\"Playfair Display\", cursive, fantasy", "'Playfair Display', cursive, fantasy"},
        {"\xC2\xA0" "Caf\xC3\xA9\xE3\x80\x80", "'Caf\xC3\xA9'"},  // Unicode spaces are trimmed
        {"' \"Nested\" '", "'Nested'"},
        {"sans serif", "'sans serif'"},
        {"A&B", "'A&amp;B'"},
    };
    for (const auto& c : cases) EXPECT_EQ(css_family_attr(c.in), c.want) << c.in;
}

TEST(Utf16Length, CountsSurrogatePairsTwice) {
    EXPECT_EQ(utf16_length(""), 0u);
    EXPECT_EQ(utf16_length("abc"), 3u);
    EXPECT_EQ(utf16_length("caf\xC3\xA9"), 4u);
    // Three UTF-8 bytes but one UTF-16 unit; the four-byte character below needs a surrogate pair
    // and counts 2.
    EXPECT_EQ(utf16_length("\xE6\x9D\xB1"), 1u);
    EXPECT_EQ(utf16_length("\xF0\x9F\x8F\xA0"), 2u);
}
