// The resampler against libvips' reduce, and properties every filter keeps.
#include <cmath>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

#include "codec/resample.h"
#include "fixtures.h"
#include "simd/cpu.h"

namespace {

using namespace vel::codec;
using pipeline_test::load_rgb;
using vel::simd::Level;

constexpr Filter kFilters[] = {Filter::Triangle, Filter::CatmullRom, Filter::Lanczos3};

// Flat areas, hard edges and noise, so the sums overshoot, clamp and round.
Image noisy_image(uint32_t w, uint32_t h, uint32_t channels, std::mt19937& rng) {
    // Rows are packed without padding. The cast to size_t comes first so that the product isn't
    // computed in 32 bits.
    Image img{w, h, channels, std::vector<uint8_t>(size_t(w) * h * channels)};
    std::uniform_int_distribution<int> noise(0, 255), pick(0, 3);
    for (auto& b : img.pixels) {
        // Of the four equally likely kinds, 0 gives black, 1 gives white, and 2 and 3 give noise,
        // so about half the bytes sit at an extreme. The choice is made per byte, so neighbouring
        // channels differ too. Only noise draws a second number, which means an image depends on
        // all the draws made from rng before it.
        const int kind = pick(rng);
        b = uint8_t(kind == 0 ? 0 : kind == 1 ? 255 : noise(rng));
    }
    return img;
}

// Caps the vector level for one scope.
struct LevelCap {
    // Leaving the scope sets the limit to Avx512 instead of the value found on entry, so caps must
    // follow one another and not nest: an inner one would lift the outer one early. The destructor
    // also runs when an ASSERT returns from the middle of a test.
    explicit LevelCap(Level l) { vel::simd::set_level_limit(l); }
    ~LevelCap() { vel::simd::set_level_limit(Level::Avx512); }
};

TEST(Resample, DownscaleMatchesVipsReduce) {
    const Image src = load_rgb("large.png");
    ASSERT_EQ(src.width, 3000u);
    struct Case {
        Filter filter;
        const char* reference;
    };
    const Case cases[] = {
        {Filter::Lanczos3, "large-lanczos3.png"},
        {Filter::CatmullRom, "large-cubic.png"},
        {Filter::Triangle, "large-linear.png"},
    };
    for (const auto& c : cases) {
        const Image ref = load_rgb(c.reference);
        // The sizes are checked first because the loop below indexes both images by the same i,
        // which is only meaningful when their dimensions agree.
        ASSERT_EQ(ref.width, 2048u) << c.reference;
        ASSERT_EQ(ref.height, 1365u) << c.reference;
        auto out = resize(src, 2048, 1365, c.filter);
        ASSERT_TRUE(out.ok());
        int worst = 0;
        double total = 0;
        for (size_t i = 0; i < ref.pixels.size(); ++i) {
            const int d = std::abs(int(out->pixels[i]) - int(ref.pixels[i]));
            worst = std::max(worst, d);
            total += d;
        }
        // The two limits catch different errors. A result one level too bright everywhere passes
        // the worst-case limit of 3 but has a mean of 1 and fails, while a few badly wrong bytes
        // would hardly move the mean.
        const double mean = total / ref.pixels.size();
        EXPECT_LE(worst, 3) << c.reference;
        EXPECT_LT(mean, 0.5) << c.reference;
        RecordProperty(std::string(c.reference) + "_max", worst);
        RecordProperty(std::string(c.reference) + "_mean", std::to_string(mean));
    }
}

TEST(Resample, FlatStaysFlatAndSameSizeIsIdentity) {
    Image flat{37, 23, 4, std::vector<uint8_t>(37 * 23 * 4)};
    // Each channel is constant over the image: 90, 91, 92 and 200. Any window must return these
    // values exactly, so the weights have to sum to one even where the window is cut off at an
    // edge, and channels must not mix.
    for (size_t i = 0; i < flat.pixels.size(); ++i) flat.pixels[i] = uint8_t(i % 4 == 3 ? 200 : 90 + i % 4);
    Image ramp{37, 23, 3, std::vector<uint8_t>(37 * 23 * 3)};
    // Neighbouring bytes differ by 7 and wrap at 256, so a shift by even one pixel would be
    // visible. At equal size the sample centres coincide, and all three kernels are zero at the
    // other whole-pixel distances, so the input must come back unchanged.
    for (size_t i = 0; i < ramp.pixels.size(); ++i) ramp.pixels[i] = uint8_t((i * 7) % 256);
    for (Filter f : {Filter::Triangle, Filter::CatmullRom, Filter::Lanczos3}) {
        for (auto [w, h] : {std::pair{5u, 3u}, {37u, 23u}, {100u, 71u}, {1u, 1u}}) {
            auto out = resize(flat, w, h, f);
            ASSERT_TRUE(out.ok());
            for (size_t i = 0; i < out->pixels.size(); ++i)
                ASSERT_EQ(out->pixels[i], flat.pixels[i % 4]) << int(f) << " " << w << "x" << h;
        }
        auto same = resize(ramp, 37, 23, f);
        EXPECT_EQ(same->pixels, ramp.pixels) << int(f);
    }
}

TEST(Resample, RefusesEmptyAndOversizedTargets) {
    // A valid one-pixel source, so the refusals of the zero width and of the huge target come from
    // the target alone.
    Image one{1, 1, 3, {1, 2, 3}};
    EXPECT_FALSE(resize(one, 0, 10, Filter::Lanczos3).ok());
    EXPECT_FALSE(resize(Image{}, 10, 10, Filter::Lanczos3).ok());
    // 100000 x 100000 pixels of 3 channels would take 30,000,000,000 bytes. The error text is
    // compared as well, not just the failure.
    auto huge = resize(one, 100000, 100000, Filter::Triangle);
    ASSERT_FALSE(huge.ok());
    EXPECT_EQ(huge.error(), "Memory limit exceeded");
}

TEST(Resample, EveryInstructionSetGivesTheSameBytes) {
    // Widths that leave every vector loop a tail, single rows and columns,
    // extreme ratios both ways, and every channel count.
    struct Size {
        uint32_t w, h, ow, oh;
    };
    // Some entries shrink one axis while enlarging the other, such as 203x7 to 19x70, and 67x129
    // keeps its size.
    const Size sizes[] = {{97, 61, 33, 20},  {31, 17, 64, 35}, {1, 1, 7, 3},     {5000, 2, 1, 1}, {2, 5000, 1, 1},
                          {1, 2, 300, 301},  {3, 1, 300, 2},   {203, 7, 19, 70}, {67, 129, 67, 129},
                          {130, 66, 37, 41}, {19, 3, 1, 9},    {300, 40, 111, 13}};
    std::mt19937 rng(11);
    for (uint32_t channels = 1; channels <= 4; ++channels)
        for (const auto& s : sizes) {
            const Image src = noisy_image(s.w, s.h, channels, rng);
            for (Filter f : kFilters) {
                // The lambda limits the scalar cap to this one call; it is lifted again before the
                // loop below sets its own caps.
                vel::Result<Image> reference = [&] {
                    LevelCap cap(Level::Scalar);
                    return resize(src, s.ow, s.oh, f);
                }();
                ASSERT_TRUE(reference.ok());
                // On a processor without one of these sets, the cap lets its widest available path
                // run, so the comparison still holds but repeats a path.
                for (Level l : {Level::Sse2, Level::Avx2, Level::Avx512}) {
                    LevelCap cap(l);
                    auto out = resize(src, s.ow, s.oh, f);
                    ASSERT_TRUE(out.ok());
                    ASSERT_EQ(out->pixels, reference->pixels)
                        << "level " << int(l) << ", " << channels << " channels " << s.w << "x" << s.h << " -> "
                        << s.ow << "x" << s.oh << ", filter " << int(f);
                }
            }
        }
}

TEST(Resample, RowSourceGivesTheBytesOfTheWholeImage) {
    // A row source is read once, top down, only as far as the last window
    // reaches; its rows are copied (each pointer is valid for one call) or,
    // for a reduction too tall to keep the window, summed as they arrive.
    struct Case {
        uint32_t w, h, ow, oh;
        Filter f;
    };
    // In the 2000x1100 to 3x2 case each output row stands for 550 source rows, and Lanczos3
    // reaches three times that to either side, so both windows cover the full height.
    const Case cases[] = {
        {300, 200, 101, 67, Filter::Lanczos3},  {90, 31, 180, 62, Filter::CatmullRom},
        {2000, 1100, 3, 2, Filter::Lanczos3},   {1500, 1200, 7, 1, Filter::Triangle},
        {2100, 1000, 5, 3, Filter::CatmullRom}, {1, 1, 4, 4, Filter::Lanczos3},
    };
    std::mt19937 rng(12);
    for (Level l : {Level::Scalar, Level::Avx512}) {
        LevelCap cap(l);
        for (const auto& c : cases) {
            const Image src = noisy_image(c.w, c.h, 3, rng);
            auto whole = resize(src, c.ow, c.oh, c.f);
            ASSERT_TRUE(whole.ok());
            std::vector<uint8_t> scratch(src.stride());
            // Starting at -1 makes row 0 the only acceptable first request. After that each
            // request must be exactly one higher, so a skipped, repeated or backward row clears
            // in_order, and it stays cleared.
            int64_t last = -1;
            bool in_order = true;
            auto rows = resize_rows(
                c.w, c.h, 3,
                [&](uint32_t y) {
                    in_order = in_order && int64_t(y) == last + 1;
                    last = y;
                    // Each answer overwrites the previous one, as a banded source does.
                    std::copy_n(src.row(y), src.stride(), scratch.begin());
                    // The same buffer is returned for every row, so a resampler that kept the
                    // pointer instead of the bytes would find later rows in it and fail the pixel
                    // comparison.
                    return scratch.data();
                },
                c.ow, c.oh, c.f);
            ASSERT_TRUE(rows.ok());
            EXPECT_TRUE(in_order);
            EXPECT_LT(last, int64_t(c.h));
            EXPECT_EQ(rows->pixels, whole->pixels) << c.w << "x" << c.h << " -> " << c.ow << "x" << c.oh;
        }
    }
}

TEST(Resample, ExtremeReductionsStayAccurate) {
    // Thousands of taps, each far below one weight step: the result must
    // still be the filtered value computed exactly, within one level.
    std::mt19937 rng(13);
    for (uint32_t n : {5000u, 1337u}) {
        const Image line = noisy_image(n, 1, 1, rng);
        // The column holds the same bytes as the line, so the horizontal and the vertical pass are
        // checked against one expected value.
        const Image column{1, n, 1, line.pixels};
        for (Filter f : kFilters)
            for (uint32_t out : {1u, 3u}) {
                auto across = resize(line, out, 1, f);
                auto down = resize(column, 1, out, f);
                ASSERT_TRUE(across.ok() && down.ok());
                const double ratio = double(n) / out;
                for (uint32_t o = 0; o < out; ++o) {
                    double sum = 0, weight = 0;
                    for (uint32_t i = 0; i < n; ++i) {
                        // The distance runs from the centre of source pixel i to the centre of
                        // output pixel o, measured in output pixels. For 5000 to 1 the ratio is
                        // 5000 and the output centre is 2500, so i = 0 gives (0.5 - 2500) / 5000 =
                        // -0.4999. The loop visits all n pixels and relies on the kernel being
                        // zero outside its reach.
                        const double w = filter_kernel(f, (i + 0.5 - (o + 0.5) * ratio) / ratio);
                        sum += w * line.pixels[i];
                        weight += w;
                    }
                    // Dividing by the summed weights makes up for the part of a window that falls
                    // outside the source. The clamp is needed because CatmullRom and Lanczos3 have
                    // negative lobes, which can push the sum below 0 or above 255.
                    const double exact = std::clamp(sum / weight, 0.0, 255.0);
                    EXPECT_NEAR(across->pixels[o], exact, 1.0) << n << " -> " << out << " filter " << int(f);
                    EXPECT_NEAR(down->pixels[o], exact, 1.0) << n << " -> " << out << " filter " << int(f);
                }
            }
    }
}

}  // namespace
