/*
 * Reads one six-byte buffer at good, borderline and absurd offsets, through ByteReader and through
 * the free be_ functions, which must give the same answers. A read that does not fit yields
 * nullopt, and sub-ranges follow the same bounds rule.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "common/byte_reader.h"

namespace vel {
namespace {

// The largest offset there is: kFar + 2 wraps to 1, so a bounds check written as at + width <=
// size would accept it.
constexpr std::size_t kFar = std::numeric_limits<std::size_t>::max();
const std::vector<std::uint8_t> kData = {0x01, 0x02, 0x03, 0x04, 0xFF, 0x80};

// Every width at the last offset that fits, one past it, and offsets whose
// sum with the width would wrap around.
TEST(ByteReader, ReadsBigEndianAndAnswersNothingPastTheEnd) {
    const ByteReader r(kData);
    struct Case {
        std::size_t at;
        std::optional<std::uint8_t> u8;
        std::optional<std::uint16_t> u16;
        std::optional<std::uint32_t> u32;
    };
    const Case cases[] = {
        {0, 0x01, 0x0102, 0x01020304},
        {2, 0x03, 0x0304, 0x0304FF80},
        {3, 0x04, 0x04FF, std::nullopt},
        {4, 0xFF, 0xFF80, std::nullopt},
        {5, 0x80, std::nullopt, std::nullopt},
        {6, std::nullopt, std::nullopt, std::nullopt},
        {kFar, std::nullopt, std::nullopt, std::nullopt},
        {kFar - 1, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(r.u8(c.at), c.u8) << c.at;
        EXPECT_EQ(r.u16(c.at), c.u16) << c.at;
        EXPECT_EQ(r.u32(c.at), c.u32) << c.at;
        EXPECT_EQ(be_u16(kData, c.at), c.u16) << c.at;
        EXPECT_EQ(be_u32(kData, c.at), c.u32) << c.at;
    }
    // Bytes FF 80 form 0xFF80, which is 65408 unsigned and 65408 - 65536 = -128 as a signed value.
    EXPECT_EQ(r.i16(4), std::int16_t(-128));
    EXPECT_EQ(be_i16(kData, 4), std::int16_t(-128));
    EXPECT_EQ(r.i16(5), std::nullopt);
}

TEST(ByteReader, SubRangesStayInside) {
    const ByteReader r(kData);
    struct Case {
        std::size_t at, len;
        bool inside;
    };
    // An empty range may start exactly at the end (6) but not beyond it (7). For {1, kFar} the sum
    // wraps to 0, so only a check without that addition refuses it.
    const Case cases[] = {
        {0, 6, true}, {6, 0, true}, {2, 4, true}, {2, 5, false}, {7, 0, false}, {1, kFar, false}, {kFar, 2, false},
    };
    for (const auto& c : cases) {
        auto s = r.sub(c.at, c.len);
        ASSERT_EQ(s.has_value(), c.inside) << c.at << "+" << c.len;
        if (s) {
            EXPECT_EQ(s->size(), c.len);
            // Equal pointers show that the sub-range is a view into the same buffer, not a copy.
            EXPECT_EQ(s->data(), kData.data() + c.at);
        }
    }
    EXPECT_EQ(ByteReader({}).u8(0), std::nullopt);
}

}  // namespace
}  // namespace vel
