// The resampler against libvips' reduce, and properties every filter keeps.
#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include "codec/resample.h"
#include "fixtures.h"

namespace {

using namespace vel::codec;
using pipeline_test::load_rgb;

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
        const double mean = total / ref.pixels.size();
        EXPECT_LE(worst, 3) << c.reference;
        EXPECT_LT(mean, 0.5) << c.reference;
        RecordProperty(std::string(c.reference) + "_max", worst);
        RecordProperty(std::string(c.reference) + "_mean", std::to_string(mean));
    }
}

TEST(Resample, FlatStaysFlatAndSameSizeIsIdentity) {
    Image flat{37, 23, 4, std::vector<uint8_t>(37 * 23 * 4)};
    for (size_t i = 0; i < flat.pixels.size(); ++i) flat.pixels[i] = uint8_t(i % 4 == 3 ? 200 : 90 + i % 4);
    Image ramp{37, 23, 3, std::vector<uint8_t>(37 * 23 * 3)};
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
    Image one{1, 1, 3, {1, 2, 3}};
    EXPECT_FALSE(resize(one, 0, 10, Filter::Lanczos3).ok());
    EXPECT_FALSE(resize(Image{}, 10, 10, Filter::Lanczos3).ok());
    auto huge = resize(one, 100000, 100000, Filter::Triangle);
    ASSERT_FALSE(huge.ok());
    EXPECT_EQ(huge.error(), "Memory limit exceeded");
}

}  // namespace
