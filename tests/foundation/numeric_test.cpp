/*
 * Pins down the edge cases of number conversion and formatting: truncation and rounding clamp to
 * the target type and turn NaN into 0, and doubles and floats print in their shortest form. A last
 * test checks the size and both ends of an embedded JSON document.
 */
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "common/embedded.h"
#include "common/number_format.h"
#include "common/numeric.h"

namespace {

TEST(Numeric, SaturatingTruncation) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(vel::saturating_trunc<uint8_t>(255.9), 255);
    EXPECT_EQ(vel::saturating_trunc<uint8_t>(256.0), 255);
    EXPECT_EQ(vel::saturating_trunc<uint8_t>(-0.9), 0);
    EXPECT_EQ(vel::saturating_trunc<uint8_t>(-7.0), 0);
    EXPECT_EQ(vel::saturating_trunc<uint8_t>(nan), 0);
    EXPECT_EQ(vel::saturating_trunc<int32_t>(-2.7), -2);
    EXPECT_EQ(vel::saturating_trunc<int32_t>(-inf), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(vel::saturating_trunc<int32_t>(3e9), std::numeric_limits<int32_t>::max());
    // 9.3e18 lies just above the int64 maximum of about 9.22e18, where a plain cast would be
    // undefined.
    EXPECT_EQ(vel::saturating_trunc<int64_t>(9.3e18), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(vel::saturating_trunc<int64_t>(-9.3e18), std::numeric_limits<int64_t>::min());
    // This double is exactly 2^64, one more than the largest uint64.
    EXPECT_EQ(vel::saturating_trunc<uint64_t>(1.8446744073709552e19), std::numeric_limits<uint64_t>::max());
    // As a float the literal rounds up to 4294967296, so this case clamps too.
    EXPECT_EQ(vel::saturating_trunc<uint32_t>(4294967295.5f), 4294967295u);
    EXPECT_EQ(vel::saturating_trunc<int32_t>(nan), 0);
}

TEST(Numeric, RoundingIsHalfAwayFromZero) {
    EXPECT_EQ(vel::saturating_round<int>(2.5), 3);
    EXPECT_EQ(vel::saturating_round<int>(-2.5), -3);
    // The largest double below 0.5: adding 0.5 and flooring would round the sum up to 1.0 and give
    // 1.
    EXPECT_EQ(vel::saturating_round<int>(0.49999999999999994), 0);
    EXPECT_EQ(vel::saturating_round<uint8_t>(254.5), 255);
    EXPECT_EQ(vel::saturating_round<uint8_t>(300.0), 255);
    EXPECT_EQ(vel::saturating_round<uint8_t>(std::nan("")), 0);
}

TEST(NumberFormat, ShortestForms) {
    // The cases show plain notation from 1e-5 up to below 1e16, with ".0" on whole numbers, and an
    // exponent outside that range.
    struct Case {
        double v;
        const char* text;
    } cases[] = {
        {85.0, "85.0"},        {0.0, "0.0"},          {-0.0, "-0.0"},
        {1.5, "1.5"},          {-3.25, "-3.25"},      {0.1, "0.1"},
        {1e16, "1e16"},        {1234e12, "1234000000000000.0"},
        {1e15, "1000000000000000.0"},                 {1.5e-7, "1.5e-7"},
        {0.00001234, "0.00001234"},                   {1e-5, "0.00001"},
        {1e-6, "1e-6"},        {1e21, "1e21"},        {2266.6666666666665, "2266.6666666666665"},
        {123456.789, "123456.789"},                   {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
    };
    for (const auto& c : cases) EXPECT_EQ(vel::format_shortest(c.v), c.text) << c.text;
    // Floats need their own shortest form: widened to double, 0.1f would print as
    // 0.10000000149011612.
    EXPECT_EQ(vel::format_shortest(0.1f), "0.1");
    EXPECT_EQ(vel::format_shortest(3.14159274f), "3.1415927");
    EXPECT_EQ(vel::format_shortest(16777216.0f), "16777216.0");
}

TEST(Embedded, MarkerDocumentIsCompiledInByteForByte) {
    EXPECT_EQ(vel::embedded::marker_paths_json.size(), 282u);
    EXPECT_EQ(vel::embedded::marker_paths_json.substr(0, 13), "{\n  \"pin\": {\n");
    EXPECT_EQ(vel::embedded::marker_paths_json.back(), '\n');
}

}  // namespace
