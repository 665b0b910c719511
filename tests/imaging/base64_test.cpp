/*
 * Checks base64_encode and base64_decode_strict against fixed strings and against each other.
 * Encoding is tried on bytes and on text, decoding for its result as well as the exact wording of
 * its error. A refused input yields a message in place of bytes, so the tables also fix which
 * fault is named.
 */
#include <gtest/gtest.h>

#include "common/base64.h"

namespace vel::imaging {
namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, EncodesWithPaddingAndRoundTrips) {
    // Plain lengths 0 to 4 go through each padding case: one byte over a multiple of three ends in
    // "==", two end in "=". The last pair reaches "/", the symbol for 63.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xFF\xFE\xFD", "//79"},
    };
    for (const auto& [plain, enc] : cases) {
        EXPECT_EQ(base64_encode(bytes(plain)), enc);
        auto back = base64_decode_strict(enc);
        ASSERT_TRUE(back) << enc;
        EXPECT_EQ(*back, bytes(plain));
    }
    // 256 is 85 groups of three and one byte over, so this run ends in a padded group too.
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = std::uint8_t(i);
    EXPECT_EQ(*base64_decode_strict(base64_encode(all)), all);
}

TEST(Base64, StrictDecodingRefusesEveryLooseForm) {
    // Messages give the byte's decimal value and its offset from 0. In "Zh==" the "h" is 33,
    // binary 100001; its low four bits belong to no byte and must be 0, as in "Zg==".
    const std::pair<std::string, std::string> cases[] = {
        {"Zm9v\nYg==", "Invalid symbol 10, offset 4."},
        {"Zm 9v", "Invalid symbol 32, offset 2."},
        {"Zm9vYg", "Invalid padding"},         // closing "=" missing
        {"Zm8", "Invalid padding"},
        {"Zm9vYg=", "Invalid padding"},        // one "=" short
        {"Zm8==", "Invalid padding"},          // one "=" too many
        {"Zm9=v", "Invalid symbol 118, offset 4."},
        {"Zh==", "Invalid last symbol 104, offset 1."},  // non-zero unused bits
        {"Zm9vY", "Invalid input length: 5"},
        {"Zm-_", "Invalid symbol 45, offset 2."},  // URL-safe alphabet
    };
    for (const auto& [text, message] : cases) {
        auto r = base64_decode_strict(text);
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error(), message) << text;
    }
}

// Bytes from 0x80 up are no symbol either: the JSON channel's bytes and the
// edit results are refused alike, never read as some symbol of the alphabet.
TEST(Base64, RefusesBytesAboveAscii) {
    const std::pair<std::string, std::string> cases[] = {
        {"Zm9\xC3", "Invalid symbol 195, offset 3."},
        {"\xFF\xFF\xFF\xFF", "Invalid symbol 255, offset 0."},
        {"Zg=\x80", "Invalid symbol 128, offset 3."},
    };
    for (const auto& [text, message] : cases) {
        auto r = base64_decode_strict(text);
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error(), message) << text;
    }
}

TEST(Base64, TextAndByteFormsEncodeAlike) {
    // The explicit length keeps the bytes after the NUL; without it the string would end at "a".
    const std::string text("a\0b\xFF\x80", 5);
    EXPECT_EQ(base64_encode(text), base64_encode(bytes(text)));
    EXPECT_EQ(base64_encode(text), "YQBi/4A=");
}

}  // namespace
}  // namespace vel::imaging
