// The resampler, the crop's sampling and the tone loop were reworked for
// speed. The crop and tone kept their arithmetic and are held to the bytes
// the earlier code gives (tests/pipeline/pixels_before.cpp); the resampler
// moved from single-precision floats to fixed point, so it is held to within
// one level of the earlier float resampler. Both on a photo-like fixture and
// on random images of awkward sizes. Stages with several instruction-set
// paths are checked on each (capped with simd::set_level_limit; a cap above
// the processor runs its widest path).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "codec/resample.h"
#include "crop/crop.h"
#include "fixtures.h"
#include "pixels_before.h"
#include "simd/cpu.h"
#include "tone/apply_tone.h"

namespace {

using namespace vel;
using codec::Filter;
using codec::Image;

constexpr simd::Level kLevels[] = {simd::Level::Scalar, simd::Level::Sse2, simd::Level::Avx2, simd::Level::Avx512};

const char* level_name(simd::Level l) {
    switch (l) {
        case simd::Level::Scalar: return "scalar";
        case simd::Level::Sse2: return "sse2";
        case simd::Level::Avx2: return "avx2";
        default: return "avx512";
    }
}

// Caps the vector paths for one scope; the cap is lifted again on exit.
struct LevelCap {
    explicit LevelCap(simd::Level l) { simd::set_level_limit(l); }
    ~LevelCap() { simd::set_level_limit(simd::Level::Avx512); }
};

Image random_image(uint32_t w, uint32_t h, uint32_t channels, std::mt19937& rng) {
    Image img{w, h, channels, std::vector<uint8_t>(size_t(w) * h * channels)};
    // Smooth areas, edges and noise, so clamping and rounding both happen.
    std::uniform_int_distribution<int> noise(-40, 40);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t c = 0; c < channels; ++c) {
                const int base = ((x / 5 + y / 3 + c) % 3 == 0) ? 250 : int(127 + 120 * std::sin(x * 0.3 + c));
                img.pixels[(size_t(y) * w + x) * channels + c] = uint8_t(std::clamp(base + noise(rng), 0, 255));
            }
    return img;
}

// Bytes that differ from the earlier resampler, failing on any more than one
// level apart.
size_t count_differences(const Image& now, const Image& was, const std::string& what) {
    EXPECT_EQ(now.pixels.size(), was.pixels.size()) << what;
    size_t differ = 0;
    int worst = 0;
    for (size_t i = 0; i < std::min(now.pixels.size(), was.pixels.size()); ++i) {
        const int d = std::abs(int(now.pixels[i]) - int(was.pixels[i]));
        differ += d != 0;
        worst = std::max(worst, d);
    }
    EXPECT_LE(worst, 1) << what;
    return differ;
}

TEST(PixelsUnchanged, ResizeStaysWithinOneLevelOfTheEarlierResampler) {
    std::mt19937 rng(5);
    const Image photo = pipeline_test::load_rgb("large.png");
    ASSERT_EQ(photo.width, 3000u);
    for (Filter f : {Filter::Lanczos3, Filter::CatmullRom, Filter::Triangle}) {
        auto now = codec::resize(photo, 2048, 1365, f);
        auto was = before::resample::resize_before(photo, 2048, 1365, f);
        ASSERT_TRUE(now.ok() && was.ok());
        const size_t differ = count_differences(*now, *was, "photo, filter " + std::to_string(int(f)));
        // On a photo rounding ties are rare: a handful of bytes per thousand.
        EXPECT_LT(differ, now->pixels.size() / 100) << int(f);
        RecordProperty("photo_differing_bytes_filter" + std::to_string(int(f)), std::to_string(differ));
    }
    struct Size {
        uint32_t w, h, ow, oh;
    };
    const Size sizes[] = {{97, 61, 33, 20}, {31, 17, 64, 35}, {5, 3, 1, 1}, {1, 1, 7, 3}, {64, 64, 63, 65},
                          {203, 7, 19, 7}, {18, 40, 17, 3}};
    size_t differ = 0, total = 0;
    for (uint32_t channels = 1; channels <= 4; ++channels)
        for (const auto& s : sizes) {
            const Image src = random_image(s.w, s.h, channels, rng);
            for (Filter f : {Filter::Lanczos3, Filter::CatmullRom, Filter::Triangle}) {
                auto now = codec::resize(src, s.ow, s.oh, f);
                auto was = before::resample::resize_before(src, s.ow, s.oh, f);
                ASSERT_TRUE(now.ok() && was.ok());
                differ += count_differences(*now, *was,
                                            std::to_string(channels) + " channels " + std::to_string(s.w) + "x" +
                                                std::to_string(s.h) + " -> " + std::to_string(s.ow) + "x" +
                                                std::to_string(s.oh));
                total += now->pixels.size();
            }
        }
    RecordProperty("random_differing_bytes", std::to_string(differ) + " of " + std::to_string(total));
}

TEST(PixelsUnchanged, CropEqualsTheEarlierSampling) {
    const Image photo = pipeline_test::load_rgb("large.png");
    const scene::ExportCrop rotated{1500, 1000, 2400, 1600, 7.5, false};
    auto was = before::crop_stage::bake_crop_before(photo, rotated, std::nullopt, 3000, 2000);
    ASSERT_TRUE(was.ok());
    for (simd::Level level : kLevels) {
        LevelCap cap(level);
        auto now = crop::bake_crop(photo, rotated, std::nullopt, 3000, 2000);
        ASSERT_TRUE(now.ok());
        EXPECT_EQ(now->pixels, was->pixels) << level_name(level);
    }

    // Crops reaching past every edge (the last pixel's corners included), a
    // source crop, other coordinate spaces and every channel count.
    struct Case {
        scene::ExportCrop crop;
        std::optional<scene::ExportCrop> source;
        double cw, ch;
    };
    const Case cases[] = {
        {{50, 30, 100, 60, 0, false}, std::nullopt, 100, 60},
        // Half a pixel off the grid: every sample is the mean of its corners,
        // so exact halves meet the rounding.
        {{50.5, 30.5, 100, 60, 0, false}, std::nullopt, 100, 60},
        {{50, 30, 120, 80, -33, false}, std::nullopt, 100, 60},
        {{90, 55, 40, 30, 44.9, false}, std::nullopt, 100, 60},
        {{500, 300, 700, 500, 12, false}, std::nullopt, 1000, 600},
        {{40, 25, 50, 30, 5, false}, scene::ExportCrop{50, 30, 80, 50, -10, false}, 100, 60},
        {{0, 0, 30, 30, 90, false}, std::nullopt, 100, 60},
    };
    for (simd::Level level : kLevels) {
        LevelCap cap(level);
        std::mt19937 rng(6);
        for (uint32_t channels = 1; channels <= 4; ++channels) {
            const Image src = random_image(100, 60, channels, rng);
            for (const auto& c : cases) {
                auto n = crop::bake_crop(src, c.crop, c.source, c.cw, c.ch);
                auto w = before::crop_stage::bake_crop_before(src, c.crop, c.source, c.cw, c.ch);
                ASSERT_TRUE(n.ok() && w.ok());
                EXPECT_EQ(n->pixels, w->pixels)
                    << level_name(level) << ", " << channels << " channels, angle " << c.crop.angle_deg;
            }
        }
    }
}

TEST(PixelsUnchanged, RandomCropsEqualTheEarlierSamplingOnEveryPath) {
    // Random sources down to a single pixel, crops that reach far outside
    // them (so the last pixel's corners and the last bytes of the buffer are
    // sampled), upright, quarter-turned and near half-turned angles, source
    // crops, and fields that are not numbers.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double angles[] = {0, 90, -45, 179.9, -90, 7.5, 33.3, 180};
    struct Size {
        uint32_t w, h;
    };
    const Size sizes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {3, 5}, {17, 3}, {5, 23}, {41, 29}, {64, 8}};
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(0, 1);
    int compared = 0;
    for (uint32_t channels = 1; channels <= 4; ++channels)
        for (const auto& size : sizes)
            for (int round = 0; round < 12; ++round) {
                const Image src = random_image(size.w, size.h, channels, rng);
                // Coordinate space from half to twice the source size.
                const double cw = size.w * (0.5 + 1.5 * unit(rng)), chh = size.h * (0.5 + 1.5 * unit(rng));
                scene::ExportCrop crop{cw * (-0.3 + 1.6 * unit(rng)),  chh * (-0.3 + 1.6 * unit(rng)),
                                       cw * (0.05 + 1.5 * unit(rng)), chh * (0.05 + 1.5 * unit(rng)),
                                       round < 8 ? angles[round] : -180 + 360 * unit(rng), false};
                std::optional<scene::ExportCrop> source;
                if (round % 3 == 1)
                    source = scene::ExportCrop{cw * (0.2 + 0.6 * unit(rng)), chh * (0.2 + 0.6 * unit(rng)),
                                               cw * (0.3 + unit(rng)), chh * (0.3 + unit(rng)),
                                               angles[(round + 3) % 8], false};
                if (round == 11) {
                    // One field that is not a number, a different one each time.
                    double* fields[] = {&crop.cx, &crop.cy, &crop.angle_deg, &crop.w};
                    *fields[(size.w + channels) % 4] = nan;
                }
                if (round == 10) source = scene::ExportCrop{nan, chh / 2, cw, chh, 0, false};
                auto was = before::crop_stage::bake_crop_before(src, crop, source, cw, chh);
                ASSERT_TRUE(was.ok());
                for (simd::Level level : kLevels) {
                    LevelCap cap(level);
                    auto now = crop::bake_crop(src, crop, source, cw, chh);
                    ASSERT_TRUE(now.ok());
                    ASSERT_EQ(now->width, was->width);
                    EXPECT_EQ(now->pixels, was->pixels)
                        << level_name(level) << ", " << channels << " channels, " << size.w << "x" << size.h
                        << ", round " << round << ", angle " << crop.angle_deg;
                    ++compared;
                }
            }
    EXPECT_EQ(compared, 4 * 9 * 12 * 4);
}

TEST(PixelsUnchanged, CropResizedEqualsCropThenResize) {
    // The banded crop feeding the resampler against the two calls in turn:
    // bands end mid-image and at the bottom, sources are empty or tiny, and
    // a crop beyond the memory limit fails the same way.
    std::mt19937 rng(8);
    struct Case {
        uint32_t sw, sh;
        scene::ExportCrop crop;
        uint32_t ow, oh;
    };
    const Case cases[] = {
        {300, 200, {150, 100, 240, 160, 7.5, false}, 100, 67},
        {300, 200, {150, 100, 240, 160, -20, false}, 400, 270},
        {90, 300, {45, 150, 80, 290, 3, false}, 30, 97},
        {40, 30, {20, 15, 10, 10, 0, false}, 5, 5},
        {0, 0, {20, 15, 40, 30, 0, false}, 9, 9},
    };
    for (simd::Level level : kLevels) {
        LevelCap cap(level);
        for (uint32_t channels = 1; channels <= 4; ++channels)
            for (const auto& c : cases)
                for (Filter f : {Filter::Lanczos3, Filter::Triangle}) {
                    const Image src = c.sw ? random_image(c.sw, c.sh, channels, rng) : Image{0, 0, channels, {}};
                    const double cw = c.sw ? c.sw : 40, chh = c.sh ? c.sh : 30;
                    auto fused = crop::bake_crop_resized(src, c.crop, std::nullopt, cw, chh, c.ow, c.oh, f);
                    auto cropped = crop::bake_crop(src, c.crop, std::nullopt, cw, chh);
                    ASSERT_TRUE(fused.ok() && cropped.ok());
                    auto two_steps = codec::resize(*cropped, c.ow, c.oh, f);
                    ASSERT_TRUE(two_steps.ok());
                    EXPECT_EQ(fused->pixels, two_steps->pixels)
                        << level_name(level) << ", " << channels << " channels " << c.sw << "x" << c.sh;
                }
    }
    const Image one{1, 1, 3, {1, 2, 3}};
    const scene::ExportCrop huge{0, 0, 1e9, 1e9, 0, false};
    auto fused = crop::bake_crop_resized(one, huge, std::nullopt, 1, 1, 10, 10, Filter::Lanczos3);
    auto cropped = crop::bake_crop(one, huge, std::nullopt, 1, 1);
    ASSERT_FALSE(fused.ok());
    ASSERT_FALSE(cropped.ok());
    EXPECT_EQ(fused.error(), cropped.error());
    EXPECT_FALSE(crop::bake_crop_resized(one, {0, 0, 20, 20, 0, false}, std::nullopt, 1, 1, 0, 5, Filter::Triangle).ok());
}

TEST(PixelsUnchanged, ToneEqualsTheEarlierLoop) {
    std::mt19937 rng(7);
    Image photo = codec::rgb_to_rgba(*codec::resize(pipeline_test::load_rgb("large.png"), 1500, 1000,
                                                   Filter::Lanczos3));
    Image noisy = random_image(613, 419, 4, rng);
    tone::ToneColorAdjustments a;
    a.version = 1;
    a.enabled = true;
    std::vector<tone::ToneColorAdjustments> sets;
    a.exposure = 0.5, a.contrast = 20, a.highlights = -30, a.shadows = 25, a.saturation = 10;
    sets.push_back(a);
    a.temperature = -40, a.tint = 15, a.vibrance = 60, a.contrast = -55, a.exposure = -1.5;
    sets.push_back(a);
    a = {};
    a.enabled = true, a.contrast = 100, a.vibrance = -100;
    sets.push_back(a);
    // Every path: the scalar chain and each instruction set's lanes.
    for (auto level : {simd::Level::Scalar, simd::Level::Sse2, simd::Level::Avx2, simd::Level::Avx512}) {
        simd::set_level_limit(level);
        if (simd::level() != level) continue;
        for (const auto& s : sets)
            for (const Image* base : {&photo, &noisy}) {
                Image now = *base, was = *base;
                tone::apply_tone_color_adjustments(now, s);
                before::tone_stage::apply_tone_before(was, s);
                EXPECT_EQ(now.pixels, was.pixels) << base->width << " contrast " << s.contrast << " level " << int(level);
                EXPECT_NE(now.pixels, base->pixels);
            }
    }
    simd::set_level_limit(simd::Level::Avx512);
}

}  // namespace
