// Tone and colour adjustments: the compiled-in parameters, the identity
// cases, each slider's documented effect, and the 8-bit tables.
#include <bit>
#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "tone/apply_tone.h"
#include "tone/tone_params.h"

namespace {

using namespace vel;
using namespace vel::tone;
using codec::Image;

// Starts from version 1, enabled, and writes the named fields; the rest keep their defaults. A key
// that matches none of the seven compared names lands in vibrance, so spell keys exactly.
ToneColorAdjustments sliders(std::initializer_list<std::pair<const char*, double>> values) {
    ToneColorAdjustments a;
    a.version = 1;
    a.enabled = true;
    for (auto [k, v] : values) {
        // As a std::string, == compares text; on the raw pointers it would compare addresses.
        std::string key = k;
        double* f = key == "exposure" ? &a.exposure : key == "contrast" ? &a.contrast
                  : key == "highlights" ? &a.highlights : key == "shadows" ? &a.shadows
                  : key == "temperature" ? &a.temperature : key == "tint" ? &a.tint
                  : key == "saturation" ? &a.saturation : &a.vibrance;
        *f = v;
    }
    return a;
}

Image pixels(std::initializer_list<std::array<uint8_t, 4>> px) {
    Image img{uint32_t(px.size()), 1, 4, {}};
    for (const auto& p : px) img.pixels.insert(img.pixels.end(), p.begin(), p.end());
    return img;
}

std::array<uint8_t, 4> at(const Image& img, size_t i) {
    return {img.pixels[4 * i], img.pixels[4 * i + 1], img.pixels[4 * i + 2], img.pixels[4 * i + 3]};
}

// Expected values come from pow and encode_formula, not from the curve's tables, so a table error
// can't hide on both sides of a comparison. The luma weights add up to 1, so a grey pixel's
// luminance equals lin of its level.
double lin(uint8_t b) { return std::pow(b / 255.0, 2.2); }
uint8_t enc(double v) { return GammaCurve::encode_formula(v, 2.2); }
double luminance(uint8_t r, uint8_t g, uint8_t b) { return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b); }

TEST(ToneParams, CompiledDocumentAndStrictReading) {
    std::ifstream f(std::string(VELMORANT_SOURCE_DIR) + "/packages/core/src/tone_params.json");
    std::stringstream ss;
    ss << f.rdbuf();
    // Byte for byte, so whitespace counts: an edit of the JSON without embedding it again fails
    // here.
    EXPECT_EQ(ss.str(), std::string(embedded::tone_params_json));
    // Stored key order: response first, guards last.
    const std::string_view text = embedded::tone_params_json;
    EXPECT_LT(text.find("\"response\""), text.find("\"gamma\""));
    EXPECT_LT(text.find("\"shadowMask\""), text.find("\"guards\""));

    const ToneParams& p = tone_params();
    EXPECT_EQ(p.gamma, 2.2);
    EXPECT_EQ(p.luma, (std::array<double, 3>{0.2126, 0.7152, 0.0722}));
    EXPECT_EQ(p.midpoint, 0.18);
    EXPECT_EQ(p.dark_guard_scale, 8.0);
    EXPECT_EQ(p.highlight_mask, (std::array<double, 2>{0.50, 0.85}));
    EXPECT_EQ(p.shadow_mask, (std::array<double, 2>{0.15, 0.45}));
    EXPECT_EQ(p.response.exposure, 0.5);
    EXPECT_EQ(p.response.tint, 0.30);
    EXPECT_EQ(p.response.vibrance, 1.05);
    EXPECT_EQ(p.response.saturation, 1.25);
    EXPECT_EQ(p.guards.lum_max, 10.0);
    EXPECT_EQ(p.guards.contrast_epsilon, 1e-6);
    EXPECT_EQ(p.guards.vibrance_lum_floor, 0.001);
    EXPECT_EQ(p.guards.vibrance_sat_cap, 2.0);
    EXPECT_EQ(p.guards.saturation_factor_floor, 0.0);

    // The parser also takes response and guards as plain arrays. This text must parse, since the
    // bad documents are built from it by one edit each.
    const std::string arrays =
        R"({"response":[0.5,0.5,0.6,0.6,0.45,0.3,1.05,1.25],"gamma":2.2,"luma":[0.2126,0.7152,0.0722],)"
        R"("midpoint":0.18,"darkGuardScale":8,"highlightMask":[0.5,0.85],"shadowMask":[0.15,0.45],)"
        R"("guards":[10,1e-6,0.001,2,0]})";
    EXPECT_TRUE(parse_tone_params(arrays).ok());
    struct Bad {
        std::string text;
        const char* starts;
    };
    // Each entry makes one change to the accepted text, so the error must come from that change.
    // substr(1) drops the opening brace, which the new prefix supplies; the 12 characters removed
    // are the gamma field with its comma.
    const Bad bad[] = {
        {arrays + " x", "trailing characters"},
        {R"({"extra":1,)" + arrays.substr(1), "unknown field `extra`"},
        {std::string(arrays).replace(arrays.find("\"gamma\":2.2,"), 12, ""), "missing field `gamma`"},
    };
    for (const auto& b : bad) {
        auto r = parse_tone_params(b.text);
        ASSERT_FALSE(r.ok()) << b.text;
        // rfind from position 0 is a prefix test, so the message may go on after the words given.
        EXPECT_EQ(r.error().rfind(b.starts, 0), 0u) << r.error();
    }
}

TEST(ToneCurve, TablesMatchTheFormulaEverywhere) {
    const GammaCurve& c = default_gamma_curve();
    for (int b = 0; b < 256; ++b) ASSERT_EQ(c.decode(uint8_t(b)), std::pow(b / 255.0, 2.2));
    // Around every step of the encoding, and across the whole range.
    for (int k = 1; k < 256; ++k) {
        // The encoding rounds to the nearest level, so it goes from k - 1 to k at (k - 0.5) / 255
        // raised to the gamma; for k = 1 that is about 1.1e-6. The 129 adjacent doubles around it
        // catch a table threshold that is off by a few last bits.
        const double at_step = std::pow((k - 0.5) / 255.0, 2.2);
        uint64_t bits = std::bit_cast<uint64_t>(at_step);
        for (int64_t d = -64; d <= 64; ++d) {
            const double v = std::bit_cast<double>(bits + d);
            ASSERT_EQ(c.encode(v), enc(v)) << v;
        }
    }
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-0.25, 1.25);
    for (int i = 0; i < 200000; ++i) {
        const double v = u(rng);
        ASSERT_EQ(c.encode(v), enc(v)) << v;
    }
    for (double v : {0.0, -0.0, 1.0, 1e-300, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
        EXPECT_EQ(c.encode(v), enc(v)) << v;
}

TEST(Tone, IdentityCasesLeaveEveryByte) {
    Image canvas{16, 16, 4, std::vector<uint8_t>(16 * 16 * 4)};
    for (size_t i = 0; i < canvas.pixels.size(); ++i) canvas.pixels[i] = uint8_t(i * 37 % 251);
    const Image before = canvas;
    // Sliders are set, so only the enabled flag can keep the canvas unchanged.
    auto disabled = sliders({{"exposure", 3}, {"saturation", -50}});
    disabled.enabled = false;
    for (const auto& a : {disabled, sliders({})}) {
        apply_tone_color_adjustments(canvas, a);
        EXPECT_EQ(canvas.pixels, before.pixels);
    }
    // A NaN slider counts as set: the canvas goes through the curve (and NaN
    // exposure turns every colour channel black, alpha kept).
    apply_tone_color_adjustments(canvas, sliders({{"exposure", std::nan("")}}));
    // Pixel 1 holds bytes 4 to 7; its alpha was 7 * 37 % 251 = 8 and must stay.
    EXPECT_EQ(at(canvas, 1), (std::array<uint8_t, 4>{0, 0, 0, before.pixels[7]}));
}

TEST(Tone, SliderEffects) {
    struct Case {
        const char* what;
        ToneColorAdjustments adj;
        std::array<uint8_t, 4> in, want;
    };
    // With red and green at 255 the luminance is about 0.94, so the highlight mask is fully on.
    // Red and green are already at the top, and only blue shows the gain.
    const uint8_t hb = 100;  // blue of a bright yellow, luminance above 0.85
    const uint8_t db = 30;   // a dark pixel, luminance below 0.15
    // Exposure 2 times the response 0.5 is one doubling: 128 decodes to about 0.2195, and 0.439
    // encodes to 175. Grey 150 decodes to about 0.31, under the highlight mask's 0.50; grey 200 to
    // about 0.59, over the shadow mask's 0.45; grey 117 to about 0.18, the contrast midpoint.
    const Case cases[] = {
        {"exposure 2 on mid grey", sliders({{"exposure", 2}}), {128, 128, 128, 77}, {175, 175, 175, 77}},
        {"highlights leave mid tones", sliders({{"highlights", 100}}), {150, 150, 150, 0}, {150, 150, 150, 0}},
        {"highlights lift bright pixels by 1.6", sliders({{"highlights", 100}}), {255, 255, hb, 255},
         {255, 255, enc(lin(hb) * 1.6), 255}},
        {"shadows lift dark pixels by 1.6", sliders({{"shadows", 100}}), {db, db + 10, db, 255},
         {enc(lin(db) * 1.6), enc(lin(db + 10) * 1.6), enc(lin(db) * 1.6), 255}},
        {"shadows leave bright pixels", sliders({{"shadows", 100}}), {200, 200, 200, 255}, {200, 200, 200, 255}},
        {"contrast keeps the midpoint", sliders({{"contrast", 100}}), {117, 117, 117, 255}, {117, 117, 117, 255}},
        {"warmth and tint skip black", sliders({{"temperature", 100}, {"tint", -100}, {"vibrance", 100}}),
         {0, 0, 0, 9}, {0, 0, 0, 9}},
        {"saturation -100 greys a bright pixel", sliders({{"saturation", -100}}), {255, 128, 0, 255},
         [] {
             // The luminance is about 0.37, high enough for the colour to go completely, so the
             // channels meet at that grey.
             const double y = luminance(255, 128, 0);
             const uint8_t g = enc(y);
             return std::array<uint8_t, 4>{g, g, g, 255};
         }()},
    };
    for (const auto& c : cases) {
        Image img = pixels({c.in});
        apply_tone_color_adjustments(img, c.adj);
        EXPECT_EQ(at(img, 0), c.want) << c.what;
    }

    // Contrast pushes values away from the midpoint; -100 (exponent 0.5) pulls them in.
    Image up = pixels({{60, 60, 60, 255}, {200, 200, 200, 255}});
    // Copied before up is changed, so both start from the same pixels, one on each side of the
    // midpoint, grey 117.
    Image down = up;
    apply_tone_color_adjustments(up, sliders({{"contrast", 50}}));
    apply_tone_color_adjustments(down, sliders({{"contrast", -100}}));
    EXPECT_LT(up.pixels[0], 60);
    EXPECT_GT(up.pixels[4], 200);
    EXPECT_GT(down.pixels[0], 60);
    EXPECT_LT(down.pixels[4], 200);

    // Dark pixels keep part of their colour under saturation -100 (factor 1 - 1.25 L).
    Image dark = pixels({{40, 10, 10, 255}});
    apply_tone_color_adjustments(dark, sliders({{"saturation", -100}}));
    // The luminance is only about 0.004, so red falls a little but stays above green.
    EXPECT_GT(dark.pixels[0], dark.pixels[1]);
    EXPECT_LT(dark.pixels[0], 40);

    // Temperature raises red and lowers blue from luminance 0.125 upward.
    Image warm = pixels({{160, 160, 160, 255}});
    apply_tone_color_adjustments(warm, sliders({{"temperature", 100}}));
    // Grey 160 decodes to about 0.36, above 0.125, so the full factors 1 + 0.45 and 1 - 0.45
    // apply, and 0.36 * 1.45 = 0.52 doesn't clip.
    EXPECT_EQ(warm.pixels[0], enc(lin(160) * 1.45));
    EXPECT_EQ(warm.pixels[1], 160);
    EXPECT_EQ(warm.pixels[2], enc(lin(160) * 0.55));
}

}  // namespace
