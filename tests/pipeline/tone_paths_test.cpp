// The tone loop's vector lanes against the earlier scalar loop
// (tests/pipeline/pixels_before.cpp) on every 8-bit colour, and the two
// approximations the lanes rest on: their power function stays far inside
// the error bound the exactness check assumes, and their encoding equals the
// curve's.
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "pixels_before.h"
#include "simd/cpu.h"
#include "tone/apply_tone.h"

namespace {

using namespace vel;
using codec::Image;
using simd::Level;

// Caps the SIMD level for one scope. The destructor sets the limit back to Avx512, not to the
// value it had before, so caps must not nest: an inner one would lift the outer. The reset also
// runs when a failed ASSERT returns early. Copying is deleted because a copy's end would lift the
// cap too soon.
struct LevelCap {
    explicit LevelCap(Level l) { simd::set_level_limit(l); }
    ~LevelCap() { simd::set_level_limit(Level::Avx512); }
    LevelCap(const LevelCap&) = delete;
    LevelCap& operator=(const LevelCap&) = delete;
};

// Caps at the level and checks that exactly this level comes back. The return value is computed
// before cap is destroyed, so the cap still holds for the comparison. Call it before making a
// LevelCap, since its own cap resets the limit on return.
bool available(Level l) {
    LevelCap cap(l);
    return simd::level() == l;
}

const char* name(Level l) {
    return l == Level::Scalar ? "scalar" : l == Level::Sse2 ? "sse2" : l == Level::Avx2 ? "avx2" : "avx512";
}

// Every 8-bit colour once, with varied alpha. The sanitizer build, some
// forty times slower, takes every 97th colour.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kColourStep = 97;
#else
constexpr uint32_t kColourStep = 1;
#endif

// Numbers the colours 0xRRGGBB in steps of kColourStep. Step 1 gives 2^24 colours in 4096 rows;
// step 97 gives 172961 colours, rounded up to 43 rows of 4096.
Image every_colour() {
    const uint32_t count = ((1u << 24) + kColourStep - 1) / kColourStep;
    const uint32_t width = 4096;
    Image img{width, (count + width - 1) / width, 4, {}};
    img.pixels.resize(size_t(img.width) * img.height * 4);
    for (size_t i = 0; i < size_t(img.width) * img.height; ++i) {
        // The last row may have room left; min repeats the last colour there, so c stays below
        // 2^24. With step 97 that is 172960 * 97 = 16777120 for the 3167 spare pixels.
        const uint32_t c = uint32_t(std::min<size_t>(i, count - 1) * kColourStep);
        img.pixels[4 * i] = uint8_t(c >> 16);
        img.pixels[4 * i + 1] = uint8_t(c >> 8);
        img.pixels[4 * i + 2] = uint8_t(c);
        // 31 is odd, so the low byte runs through all 256 alphas in every 256 pixels.
        img.pixels[4 * i + 3] = uint8_t(i * 31);
    }
    return img;
}

struct Sliders {
    const char* what;
    double exposure, contrast, highlights, shadows, temperature, tint, saturation, vibrance;
};

void PrintTo(const Sliders& s, std::ostream* os) { *os << s.what; }

tone::ToneColorAdjustments adjustments(const Sliders& s) {
    tone::ToneColorAdjustments a;
    a.version = 1;
    a.enabled = true;
    a.exposure = s.exposure, a.contrast = s.contrast, a.highlights = s.highlights, a.shadows = s.shadows;
    a.temperature = s.temperature, a.tint = s.tint, a.saturation = s.saturation, a.vibrance = s.vibrance;
    return a;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Columns follow the fields of Sliders, so saturation comes before vibrance. The names become test
// names: they must be unique and use only letters, digits and underscores. Each set must change at
// least one colour, or the test's first expectation fails.
const Sliders kSets[] = {
    {"export_benchmark", 0.5, 20, -30, 25, 0, 0, 10, 0},
    {"all_eight", 0.7, 35, -40, 30, 20, -10, 15, 40},
    {"all_plus_100", 4, 100, 100, 100, 100, 100, 100, 100},
    {"all_minus_100", -4, -100, -100, -100, -100, -100, -100, -100},
    {"flattening_strong_vibrance", -1, -100, 100, 0, 0, 0, 0, 100},
    {"contrast_vibrance_no_masks", 1.5, 70, 0, 0, 0, 0, 0, -80},
    {"exposure_alone", 2, 0, 0, 0, 0, 0, 0, 0},
    {"contrast_alone", 0, 60, 0, 0, 0, 0, 0, 0},
    {"highlights_alone", 0, 0, -70, 0, 0, 0, 0, 0},
    {"shadows_alone", 0, 0, 0, 80, 0, 0, 0, 0},
    {"temperature_alone", 0, 0, 0, 0, -60, 0, 0, 0},
    {"tint_alone", 0, 0, 0, 0, 0, 55, 0, 0},
    {"saturation_alone", 0, 0, 0, 0, 0, 0, -100, 0},
    {"vibrance_alone", 0, 0, 0, 0, 0, 0, 0, 65},
    {"nan_contrast", 0.3, kNaN, 0, 20, 0, 0, 0, 0},
    {"nan_saturation", 0, 30, -20, 0, 0, 0, kNaN, 10},
};

class EveryColour : public testing::TestWithParam<Sliders> {};

TEST_P(EveryColour, MatchesTheEarlierLoopOnEveryPath) {
    // Built once and shared by the sets that run in this process; the loops work on copies.
    static const Image colours = every_colour();
    const Sliders& s = GetParam();
    const auto a = adjustments(s);
    Image was = colours;
    before::tone_stage::apply_tone_before(was, a);
    // If the earlier loop left the image alone, a lane path that did nothing would pass as well.
    EXPECT_NE(was.pixels, colours.pixels);
    // With a power per colour and no lanes, SSE2 runs the scalar chain,
    // which the random-image test covers.
    const bool pow_per_colour = a.contrast != 0 && (a.highlights != 0 || a.shadows != 0);
    // NaN != 0 is true, so nan_contrast, with shadows at 20, counts as a power per colour and
    // skips SSE2; contrast_alone has no masks and keeps it.
    for (Level level : {Level::Sse2, Level::Avx2, Level::Avx512}) {
        if (!available(level) || (level == Level::Sse2 && pow_per_colour)) continue;
        LevelCap cap(level);
        Image now = colours;
        tone::apply_tone_color_adjustments(now, a);
        // wrong counts bytes, while first keeps the start of the first differing pixel: byte 4099
        // gives 4096, pixel 1024.
        size_t wrong = 0, first = 0;
        for (size_t i = 0; i < now.pixels.size(); ++i)
            if (now.pixels[i] != was.pixels[i] && wrong++ == 0) first = i & ~size_t(3);
        EXPECT_EQ(wrong, 0u) << name(level) << ": first at pixel " << first / 4 << " ("
                             << int(colours.pixels[first]) << ", " << int(colours.pixels[first + 1]) << ", "
                             << int(colours.pixels[first + 2]) << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(TonePaths, EveryColour, testing::ValuesIn(kSets),
                         [](const testing::TestParamInfo<Sliders>& info) { return std::string(info.param.what); });

TEST(TonePaths, LanePowerStaysFarInsideItsBound) {
    // Log-spaced over the contrast curve's inputs (down to ε / 0.82), plus the
    // top end and random values.
    std::vector<double> q;
    for (int i = 0; i <= 60000; ++i) q.push_back(std::exp(-14.0 * i / 60000));
    // Steps of 2^-40 just below 1, where the logarithm is close to 0.
    for (int i = 1; i <= 2000; ++i) q.push_back(1 - i * 0x1p-40);
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> unit(1e-6, 1);
    for (int i = 0; i < 20000; ++i) q.push_back(unit(rng));
    const double bound = tone::detail::lane_pow_error_bound();
    std::vector<double> w(q.size());
    for (Level level : {Level::Sse2, Level::Avx2, Level::Avx512}) {
        if (!available(level)) continue;
        LevelCap cap(level);
        for (double p : {0.005, 0.5, 0.7, 0.9, 0.99, 1.01, 1.1, 1.25, 1.5, 2.0, 3.7, 6.0, 8.0}) {
            ASSERT_TRUE(tone::detail::probe_lanes(p, q.data(), q.size(), w.data(), nullptr));
            double worst = 0;
            for (size_t i = 0; i < q.size(); ++i) worst = std::max(worst, std::abs(w[i] - std::pow(q[i], p)));
            // The analysis gives 20 u; the bound keeps 25 times that.
            EXPECT_LT(worst, bound / 16) << name(level) << " p " << p;
        }
    }
}

TEST(TonePaths, LaneEncodingEqualsTheCurve) {
    const tone::GammaCurve& curve = tone::default_gamma_curve();
    std::vector<double> v;
    for (int k = 1; k < 256; ++k) {
        const uint64_t bits = std::bit_cast<uint64_t>(curve.threshold(k));
        // For positive doubles, adding 1 to the bit pattern gives the next larger value. This
        // covers the threshold and 40 neighbours on both sides, where the smallest rounding
        // difference would change the code.
        for (int64_t d = -40; d <= 40; ++d) v.push_back(std::bit_cast<double>(bits + d));
    }
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> wide(-0.25, 1.25), small(0, 1e-4);
    for (int i = 0; i < 100000; ++i) v.push_back(i % 2 ? wide(rng) : small(rng));
    const double inf = std::numeric_limits<double>::infinity();
    for (double x : {0.0, -0.0, 1.0, 1e-300, 0x1p-30, 0x1p-31, 1 - 0x1p-53, 1 + 0x1p-52, 7.5, -inf, inf,
                     std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min()})
        v.push_back(x);
    std::vector<uint8_t> code(v.size());
    for (Level level : {Level::Sse2, Level::Avx2, Level::Avx512}) {
        if (!available(level)) continue;
        LevelCap cap(level);
        ASSERT_TRUE(tone::detail::probe_lanes(1, v.data(), v.size(), nullptr, code.data()));
        for (size_t i = 0; i < v.size(); ++i) ASSERT_EQ(code[i], curve.encode(v[i])) << name(level) << " " << v[i];
    }
}

}  // namespace
