#include <cmath>

#include <gtest/gtest.h>

#include "codec/resample.h"
#include "common/numeric.h"
#include "fixtures.h"
#include "imaging/compositing.h"

namespace vel::imaging {
namespace {

codec::Image rgb(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> px) {
    return codec::Image{w, h, 3, std::move(px)};
}

// A shifted copy of the test scene: the edit shows scene point p at p + t.
codec::Image shifted_scene(std::uint32_t w, std::uint32_t h, float tx, float ty) {
    codec::Image img{w, h, 3, std::vector<std::uint8_t>(std::size_t(w) * h * 3)};
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const float v = testing::scene_value(float(x) - tx, float(y) - ty, float(w) / 1000.0f, float(h), 1);
            for (int c = 0; c < 3; ++c)
                img.pixels[(std::size_t(y) * w + x) * 3 + c] = std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
        }
    return img;
}

codec::Image rounded(const FloatImage& f) {
    codec::Image img{f.width, f.height, 3, std::vector<std::uint8_t>(f.px.size())};
    for (std::size_t i = 0; i < f.px.size(); ++i)
        img.pixels[i] = saturating_round<std::uint8_t>(std::clamp(f.px[i], 0.0f, 1.0f) * 255.0f);
    return img;
}

TEST(Compositing, AnalysisSizeAndBlendSigma) {
    struct Size {
        std::uint32_t we, he, aw, ah;
    } sizes[] = {{2048, 1536, 1536, 1152}, {1024, 768, 1024, 768}, {4000, 1, 1536, 1}, {1537, 1000, 1536, 999}};
    for (const auto& s : sizes) {
        const auto a = analysis_size(s.we, s.he);
        EXPECT_EQ(a.width, s.aw) << s.we << "x" << s.he;
        EXPECT_EQ(a.height, s.ah) << s.we << "x" << s.he;
    }
    struct Sigma {
        std::uint32_t w, h;
        double frac;
        float sigma;
    } sigmas[] = {{4000, 3000, 0.02, 9.5f},  {1000, 1000, 0.004, 1.1f}, {1000, 1000, 0.0, 0.8f},
                  {1000, 1000, -5, 0.8f},    {1000, 1000, NAN, 0.8f},   {100, 100, 0.025, 0.8f}};
    for (const auto& s : sigmas) EXPECT_FLOAT_EQ(blend_sigma(s.w, s.h, s.frac), s.sigma) << s.frac;
    EXPECT_TRUE(std::isfinite(blend_sigma(4000, 3000, 1e300)));
}

TEST(Compositing, GaussianBlurKeepsLevelsAndHasTheRadius) {
    // A constant image stays constant up to the edges: edges repeat the border.
    FloatImage flat{9, 7, std::vector<float>(9 * 7 * 3, 0.6f)};
    for (float sigma : {0.5f, 1.1f, 9.5f, 1e9f})
        for (float v : gaussian_blur(flat, sigma).px) EXPECT_NEAR(v, 0.6f, 1e-5f) << sigma;

    // An impulse spreads over ⌈3σ⌉ = 4 pixels each way for σ = 1.1, not 5,
    // symmetrically, keeping its sum.
    FloatImage dot{21, 21, std::vector<float>(21 * 21 * 3, 0.0f)};
    dot.px[(10 * 21 + 10) * 3 + 1] = 1;
    const auto out = gaussian_blur(dot, 1.1f);
    auto at = [&](int x, int y, int c) { return out.px[(std::size_t(y) * 21 + x) * 3 + c]; };
    EXPECT_GT(at(14, 10, 1), 0.0f);
    EXPECT_EQ(at(15, 10, 1), 0.0f);
    EXPECT_EQ(at(10, 5, 1), 0.0f);
    EXPECT_EQ(at(6, 10, 1), at(14, 10, 1));
    EXPECT_EQ(at(10, 10, 0), 0.0f);
    double sum = 0;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x) sum += at(x, y, 1);
    EXPECT_NEAR(sum, 1.0, 1e-5);
}

TEST(Compositing, SamplersFoldAtTheEdgesAndDoNotClamp) {
    // One row 0, 0, 0, 255, 255, 255 over two rows.
    std::vector<std::uint8_t> px;
    for (int y = 0; y < 2; ++y)
        for (int v : {0, 0, 0, 255, 255, 255})
            for (int c = 0; c < 3; ++c) px.push_back(std::uint8_t(v));
    const auto img = rgb(6, 2, px);
    for (int x = 0; x < 6; ++x) EXPECT_EQ(sample_bicubic(img, 0, float(x), 0), px[x * 3]);
    EXPECT_EQ(sample_bicubic(img, 1, -1.25f, 0.5f), sample_bicubic(img, 1, 1.25f, 0.5f));
    EXPECT_EQ(sample_bicubic(img, 2, 5.5f, 0), sample_bicubic(img, 2, 4.5f, 0));
    EXPECT_LT(sample_bicubic(img, 0, 1.5f, 0), 0.0f);    // overshoot before the step
    EXPECT_GT(sample_bicubic(img, 0, 3.5f, 0), 255.0f);  // and after it
    EXPECT_FLOAT_EQ(sample_bicubic(img, 0, 2.5f, 0), 127.5f);
    EXPECT_EQ(sample_bilinear_rgb(img, 0, -0.5f, 0), sample_bilinear_rgb(img, 0, 0.5f, 0));
    EXPECT_FLOAT_EQ(sample_bilinear_rgb(img, 0, 2.25f, 1), 63.75f);
    EXPECT_EQ(sample_bilinear_rgb(img, 0, 7.0f, 0), 255.0f);  // 7 folds to 3
}

TEST(Compositing, DirectPathOfAnUnchangedEditIsItsUnsharpMask) {
    const auto photo = testing::make_scene(400, 300);
    const auto out = composite_direct(photo, photo).value();
    EXPECT_EQ(out.align_shift_px, 0.0f);
    EXPECT_EQ(out.mask_frac, 0.0);
    // The identity warp lands exactly on the pixels, so only the sharpening acts.
    const auto s = to_f32(photo);
    const auto b = gaussian_blur(s, 1.1f);
    FloatImage want = s;
    for (std::size_t i = 0; i < want.px.size(); ++i) want.px[i] = s.px[i] + 0.4f * (s.px[i] - b.px[i]);
    EXPECT_EQ(out.image.pixels, rounded(want).pixels);

    // The output has the edit's size.
    const auto small = codec::resize(photo, 200, 150, codec::Filter::Triangle).value();
    const auto half = composite_direct(photo, small).value();
    EXPECT_EQ(half.image.width, 200u);
    EXPECT_EQ(half.image.height, 150u);
}

TEST(Compositing, DirectPathUndoesAShift) {
    const std::uint32_t w = 800, h = 600;
    const auto photo = shifted_scene(w, h, 0, 0);
    const auto edit = shifted_scene(w, h, 5.5f, -3.5f);
    const auto out = composite_direct(photo, edit).value();
    EXPECT_NEAR(out.align_shift_px, std::hypot(5.5f, 3.5f), 0.2);
    // Compared where the shifted edit has content of the photo.
    auto inner_psnr = [&](const codec::Image& img) {
        codec::Image a{w - 40, h - 40, 3, {}}, b = a;
        for (std::uint32_t y = 20; y < h - 20; ++y) {
            a.pixels.insert(a.pixels.end(), photo.row(y) + 60, photo.row(y) + (w - 20) * 3);
            b.pixels.insert(b.pixels.end(), img.row(y) + 60, img.row(y) + (w - 20) * 3);
        }
        return testing::psnr(a, b);
    };
    EXPECT_GT(inner_psnr(out.image), inner_psnr(edit) + 6);
}

TEST(Compositing, BlendedPathWithoutMask) {
    // Small enough that the alignment is the identity: the edit is resized
    // with Catmull-Rom. With no detail gain the result is the blurred edit.
    const auto photo = testing::make_scene(60, 45, 3);
    const auto edit = testing::make_scene(40, 30, 4);
    const auto out = composite({photo, edit, 0.02, 0.0f, false}).value();
    EXPECT_EQ(out.align_shift_px, 0.0f);
    EXPECT_EQ(out.mask_frac, 0.0);
    const auto resized = codec::resize(edit, 60, 45, codec::Filter::CatmullRom).value();
    EXPECT_EQ(out.image.pixels, rounded(gaussian_blur(to_f32(resized), 0.8f)).pixels);

    // With the full detail gain and the photo as its own edit, the photo comes back.
    const auto same = composite({photo, photo, 0.02, 1.0f, false}).value();
    ASSERT_EQ(same.image.pixels.size(), photo.pixels.size());
    for (std::size_t i = 0; i < photo.pixels.size(); ++i)
        ASSERT_NEAR(same.image.pixels[i], photo.pixels[i], 1) << i;
}

TEST(Compositing, BlendedPathTakesTheEditWhereItChanged) {
    const std::uint32_t w = 200, h = 150;
    const auto photo = testing::make_scene(w, h, 5);
    auto edit = photo;
    // A dark object painted into the sky: 60 × 40 of 200 × 150 pixels.
    for (std::uint32_t y = 10; y < 50; ++y)
        for (std::uint32_t x = 100; x < 160; ++x)
            for (int c = 0; c < 3; ++c) edit.pixels[(std::size_t(y) * w + x) * 3 + c] = 20;
    const auto out = composite({photo, edit, 0.02, 1.0f, true}).value();
    EXPECT_EQ(out.align_shift_px, 0.0f);
    EXPECT_NEAR(out.mask_frac, 2400.0 / 30000.0, 0.02);
    auto px = [&](const codec::Image& img, std::uint32_t x, std::uint32_t y) {
        return int(img.pixels[(std::size_t(y) * w + x) * 3]);
    };
    EXPECT_NEAR(px(out.image, 130, 30), 20, 3);                // inside the object: the edit
    EXPECT_NEAR(px(out.image, 30, 120), px(photo, 30, 120), 2);  // elsewhere: the photo
    EXPECT_EQ(out.image.width, w);
}

}  // namespace
}  // namespace vel::imaging
