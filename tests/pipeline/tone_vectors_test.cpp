// The tone vectors shared with the interface's live preview: every grey
// level and a colour sample, run through apply_tone_color_adjustments for
// each slider on its own and for a few combinations. The preview reads the
// same file and must give the same bytes (a byte may differ by one level only
// where a value lies within the lanes' pow error bound of a step).
//
// Regenerate after a deliberate change of the arithmetic with
//   VELMORANT_UPDATE_VECTORS=1 pipeline_tests --gtest_filter='ToneVectors.*'
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "json/document.h"
#include "tone/apply_tone.h"

namespace {

using namespace vel;
using namespace vel::tone;

const std::string kVectorFile = std::string(VELMORANT_TEST_DATA) + "/../vectors/tone_preview.json";

struct Case {
    const char* name;
    ToneColorAdjustments a;
};

ToneColorAdjustments with(double exposure, double contrast, double highlights, double shadows, double temperature,
                          double tint, double vibrance, double saturation) {
    ToneColorAdjustments a;
    a.version = 1;
    a.enabled = true;
    a.exposure = exposure, a.contrast = contrast, a.highlights = highlights, a.shadows = shadows;
    a.temperature = temperature, a.tint = tint, a.vibrance = vibrance, a.saturation = saturation;
    return a;
}

std::vector<std::pair<std::string, ToneColorAdjustments>> cases() {
    std::vector<std::pair<std::string, ToneColorAdjustments>> out;
    for (double ev : {-4.0, -1.0, 1.0, 4.0})
        out.emplace_back("exposure " + json::dump(json::Ordered(ev)), with(ev, 0, 0, 0, 0, 0, 0, 0));
    const char* names[] = {"contrast", "highlights", "shadows", "temperature", "tint", "vibrance", "saturation"};
    for (int s = 0; s < 7; ++s)
        for (double v : {-100.0, -50.0, 50.0, 100.0}) {
            double x[7] = {0, 0, 0, 0, 0, 0, 0};
            x[s] = v;
            out.emplace_back(std::string(names[s]) + " " + json::dump(json::Ordered(v)),
                             with(0, x[0], x[1], x[2], x[3], x[4], x[5], x[6]));
        }
    out.emplace_back("all eight, moderate", with(0.7, 35, -60, 45, 25, -15, 40, -20));
    out.emplace_back("all eight, opposite", with(-1.3, -70, 80, -30, -60, 55, -80, 65));
    out.emplace_back("all eight at the top", with(4, 100, 100, 100, 100, 100, 100, 100));
    return out;
}

// Every grey level, then a 6-level colour cube and a few photo colours. Alpha
// varies so that an alpha change shows.
std::vector<uint8_t> inputs() {
    std::vector<uint8_t> px;
    auto add = [&](int r, int g, int b) {
        const size_t i = px.size() / 4;
        px.insert(px.end(), {uint8_t(r), uint8_t(g), uint8_t(b), uint8_t((i * 37 + 11) % 256)});
    };
    for (int v = 0; v < 256; ++v) add(v, v, v);
    const int levels[] = {0, 1, 40, 100, 180, 255};
    for (int r : levels)
        for (int g : levels)
            for (int b : levels)
                if (r != g || g != b) add(r, g, b);
    const int photo[][3] = {{224, 172, 140}, {92, 140, 210}, {60, 110, 45}, {250, 250, 245}, {12, 10, 20},
                            {200, 30, 40},   {135, 206, 235}, {34, 139, 34}, {255, 215, 0},  {128, 64, 200}};
    for (const auto& c : photo) add(c[0], c[1], c[2]);
    return px;
}

std::string hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) s += {digits[b >> 4], digits[b & 15]};
    return s;
}

json::Ordered adjustments_json(const ToneColorAdjustments& a) {
    return {{"version", a.version},         {"enabled", a.enabled},   {"exposure", a.exposure},
            {"contrast", a.contrast},       {"highlights", a.highlights}, {"shadows", a.shadows},
            {"temperature", a.temperature}, {"tint", a.tint},         {"saturation", a.saturation},
            {"vibrance", a.vibrance}};
}

// One case per line, so that a change shows as a readable diff.
std::string render() {
    const std::vector<uint8_t> in = inputs();
    std::string out =
        "{\n\"about\": \"RGBA bytes before and after the export's tone step; pixels as hex, 4 bytes each.\",\n";
    out += "\"pow_error_bound\": " + json::dump(json::Ordered(detail::lane_pow_error_bound())) + ",\n";
    out += "\"input\": \"" + hex(in) + "\",\n\"cases\": [\n";
    const auto all = cases();
    for (size_t i = 0; i < all.size(); ++i) {
        codec::Image img{uint32_t(in.size() / 4), 1, 4, in};
        apply_tone_color_adjustments(img, all[i].second);
        json::Ordered c{{"name", all[i].first}, {"adjustments", adjustments_json(all[i].second)}, {"output", hex(img.pixels)}};
        out += json::dump(c) + (i + 1 < all.size() ? ",\n" : "\n");
    }
    return out + "]\n}\n";
}

TEST(ToneVectors, ExportToneReproducesTheSharedFile) {
    const std::string now = render();
    if (std::getenv("VELMORANT_UPDATE_VECTORS")) std::ofstream(kVectorFile, std::ios::binary) << now;
    std::ifstream in(kVectorFile, std::ios::binary);
    ASSERT_TRUE(in) << kVectorFile;
    std::stringstream text;
    text << in.rdbuf();
    auto doc = json::Document::parse(text.str());
    ASSERT_TRUE(doc) << doc.error();
    EXPECT_EQ(text.str(), now) << "tone arithmetic changed; regenerate with VELMORANT_UPDATE_VECTORS=1";
}

}  // namespace
