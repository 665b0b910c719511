// Tone and colour adjustments on a 2048 × 1365 canvas (an export's usual
// output), on every instruction-set path. The "textured" canvas is built like
// a busy photo (foliage, gravel, sensor noise): each channel carries its own
// fine texture, so most pixels are colours not seen before and the colour
// memo rarely answers. The "smooth" canvas is a gentle gradient with mild
// noise, where the memo answers most pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "codec/image.h"
#include "simd/cpu.h"
#include "tone/apply_tone.h"

namespace {

using namespace vel;

constexpr uint32_t kW = 2048, kH = 1365;

codec::Image make_canvas(bool textured) {
    codec::Image img{kW, kH, 4, std::vector<uint8_t>(size_t(kW) * kH * 4)};
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> fine(textured ? -28 : -6, textured ? 28 : 6);
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            uint8_t* p = img.pixels.data() + (size_t(y) * kW + x) * 4;
            const double light = 0.5 + 0.45 * std::sin(x * 0.0021 + 0.7) * std::cos(y * 0.0017);
            const double hue = std::sin(x * 0.011 + y * 0.007);
            const int patch = textured && (((x / 23) * 7 + (y / 19) * 3) % 5 == 0) ? 35 : 0;
            const int base = int(255 * light);
            p[0] = uint8_t(std::clamp(base + int(30 * hue) + patch + fine(rng), 0, 255));
            p[1] = uint8_t(std::clamp(base - int(10 * hue) + fine(rng), 0, 255));
            p[2] = uint8_t(std::clamp(base - int(35 * hue) - patch + fine(rng), 0, 255));
            p[3] = uint8_t(x * 7 + y);
        }
    return img;
}

const codec::Image& canvas(bool textured) {
    static const codec::Image smooth = make_canvas(false), busy = make_canvas(true);
    return textured ? busy : smooth;
}

tone::ToneColorAdjustments sliders(int which) {
    tone::ToneColorAdjustments a;
    a.version = 1;
    a.enabled = true;
    if (which == 0) {  // the pipeline benchmark's set
        a.exposure = 0.5, a.contrast = 20, a.highlights = -30, a.shadows = 25, a.saturation = 10;
    } else if (which == 1) {  // every slider on: the most work per colour
        a.exposure = 0.7, a.contrast = 35, a.highlights = -40, a.shadows = 30;
        a.temperature = 20, a.tint = -10, a.saturation = 15, a.vibrance = 40;
    } else {  // no highlights or shadows: contrast by byte
        a.exposure = -0.4, a.contrast = 45, a.temperature = -15, a.saturation = -20, a.vibrance = 25;
    }
    return a;
}

size_t distinct_colours(bool textured) {
    static const auto count = [](const codec::Image& img) {
        std::vector<bool> seen(size_t(1) << 24);
        size_t n = 0;
        for (size_t i = 0; i < img.pixels.size(); i += 4) {
            const uint32_t c = uint32_t(img.pixels[i]) | uint32_t(img.pixels[i + 1]) << 8 | uint32_t(img.pixels[i + 2]) << 16;
            n += !seen[c];
            seen[c] = true;
        }
        return n;
    };
    static const size_t smooth = count(canvas(false)), busy = count(canvas(true));
    return textured ? busy : smooth;
}

// Args: canvas (0 smooth, 1 textured), slider set, path (0 scalar … 3 AVX-512).
void BM_Tone(benchmark::State& state) {
    const codec::Image& src = canvas(state.range(0) != 0);
    const auto adj = sliders(int(state.range(1)));
    const auto path = simd::Level(state.range(2));
    simd::set_level_limit(path);
    if (simd::level() != path) {
        simd::set_level_limit(simd::Level::Avx512);
        state.SkipWithError("path not available on this processor");
        return;
    }
    codec::Image work = src;
    for (auto _ : state) {
        state.PauseTiming();
        work.pixels = src.pixels;
        state.ResumeTiming();
        tone::apply_tone_color_adjustments(work, adj);
        benchmark::DoNotOptimize(work.pixels.data());
    }
    simd::set_level_limit(simd::Level::Avx512);
    state.counters["colours_k"] = double(distinct_colours(state.range(0) != 0)) / 1000;
}

void Args(benchmark::internal::Benchmark* b) {
    b->ArgNames({"textured", "sliders", "path"});
    for (int textured : {0, 1})
        for (int set : {0, 1, 2})
            for (int path : {0, 1, 2, 3}) b->Args({textured, set, path});
}

BENCHMARK(BM_Tone)->Apply(Args)->Unit(benchmark::kMillisecond);

}  // namespace
