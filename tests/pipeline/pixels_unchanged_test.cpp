// The resampler, the crop's sampling and the tone loop were reworked for
// speed (paired and unrolled vector loops, a vector bilinear sample, a larger
// prefetched colour memo) without changing any arithmetic. These tests hold
// them to the bytes the earlier code gives (tests/pipeline/pixels_before.cpp)
// on a photo-like fixture and on random images of awkward sizes.
#include <random>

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

TEST(PixelsUnchanged, ResizeEqualsTheEarlierResampler) {
    std::mt19937 rng(5);
    const Image photo = pipeline_test::load_rgb("large.png");
    ASSERT_EQ(photo.width, 3000u);
    for (Filter f : {Filter::Lanczos3, Filter::CatmullRom, Filter::Triangle}) {
        auto now = codec::resize(photo, 2048, 1365, f);
        auto was = before::resample::resize_before(photo, 2048, 1365, f);
        ASSERT_TRUE(now.ok() && was.ok());
        EXPECT_EQ(now->pixels, was->pixels) << int(f);
    }
    struct Size {
        uint32_t w, h, ow, oh;
    };
    const Size sizes[] = {{97, 61, 33, 20}, {31, 17, 64, 35}, {5, 3, 1, 1}, {1, 1, 7, 3}, {64, 64, 63, 65},
                          {203, 7, 19, 7}, {18, 40, 17, 3}};
    for (uint32_t channels = 1; channels <= 4; ++channels)
        for (const auto& s : sizes) {
            const Image src = random_image(s.w, s.h, channels, rng);
            for (Filter f : {Filter::Lanczos3, Filter::CatmullRom, Filter::Triangle}) {
                auto now = codec::resize(src, s.ow, s.oh, f);
                auto was = before::resample::resize_before(src, s.ow, s.oh, f);
                ASSERT_TRUE(now.ok() && was.ok());
                EXPECT_EQ(now->pixels, was->pixels)
                    << channels << " channels " << s.w << "x" << s.h << " -> " << s.ow << "x" << s.oh;
            }
        }
}

TEST(PixelsUnchanged, CropEqualsTheEarlierSampling) {
    std::mt19937 rng(6);
    const Image photo = pipeline_test::load_rgb("large.png");
    const scene::ExportCrop rotated{1500, 1000, 2400, 1600, 7.5, false};
    auto now = crop::bake_crop(photo, rotated, std::nullopt, 3000, 2000);
    auto was = before::crop_stage::bake_crop_before(photo, rotated, std::nullopt, 3000, 2000);
    ASSERT_TRUE(now.ok() && was.ok());
    EXPECT_EQ(now->pixels, was->pixels);

    // Crops reaching past every edge (the last pixel's corners included), a
    // source crop, other coordinate spaces and every channel count.
    struct Case {
        scene::ExportCrop crop;
        std::optional<scene::ExportCrop> source;
        double cw, ch;
    };
    const Case cases[] = {
        {{50, 30, 100, 60, 0, false}, std::nullopt, 100, 60},
        {{50, 30, 120, 80, -33, false}, std::nullopt, 100, 60},
        {{90, 55, 40, 30, 44.9, false}, std::nullopt, 100, 60},
        {{500, 300, 700, 500, 12, false}, std::nullopt, 1000, 600},
        {{40, 25, 50, 30, 5, false}, scene::ExportCrop{50, 30, 80, 50, -10, false}, 100, 60},
        {{0, 0, 30, 30, 90, false}, std::nullopt, 100, 60},
    };
    for (uint32_t channels = 1; channels <= 4; ++channels) {
        const Image src = random_image(100, 60, channels, rng);
        for (const auto& c : cases) {
            auto n = crop::bake_crop(src, c.crop, c.source, c.cw, c.ch);
            auto w = before::crop_stage::bake_crop_before(src, c.crop, c.source, c.cw, c.ch);
            ASSERT_TRUE(n.ok() && w.ok());
            EXPECT_EQ(n->pixels, w->pixels) << channels << " channels, angle " << c.crop.angle_deg;
        }
    }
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
                EXPECT_EQ(fused->pixels, two_steps->pixels) << channels << " channels " << c.sw << "x" << c.sh;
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
