// The resampler alone, per instruction-set level (the argument: 0 scalar,
// 1 SSE2, 2 AVX2, 3 AVX-512; capped by what this processor has), on a
// synthetic 20 MP photo: the export's Lanczos-3 reduction (whole image and
// row source), a Triangle reduction and a Catmull-Rom enlargement as
// compositing does them.
#include <algorithm>
#include <cmath>
#include <random>

#include <benchmark/benchmark.h>

#include "codec/resample.h"
#include "simd/cpu.h"

namespace {

using namespace vel;

// The fixed seed gives the same picture on every run, so timings stay comparable. The waves span
// 38 to 218 and the noise adds at most 12 either way, so values stay within 26 to 230 and the
// clamp is only a guard. Adding c to the phase makes the channels differ; a fourth channel gets a
// wave too, not a constant 255.
codec::Image synthetic(uint32_t w, uint32_t h, uint32_t channels) {
    codec::Image img{w, h, channels, std::vector<uint8_t>(size_t(w) * h * channels)};
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> noise(-12, 12);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t c = 0; c < channels; ++c) {
                const double v = 128 + 90 * std::sin(x * 0.013 + c) * std::cos(y * 0.021) + noise(rng);
                img.pixels[(size_t(y) * w + x) * channels + c] = uint8_t(std::clamp(v, 0.0, 255.0));
            }
    return img;
}

const codec::Image& photo() {
    static const codec::Image img = synthetic(5472, 3648, 3);
    return img;
}

const codec::Image& small_rgba() {
    static const codec::Image img = synthetic(1365, 910, 4);
    return img;
}

// The level limit outlives the call that sets it, so the destructor lifts it to the highest level
// again; otherwise one benchmark's cap would carry over into the next.
struct Cap {
    explicit Cap(const benchmark::State& s) { simd::set_level_limit(simd::Level(s.range(0))); }
    ~Cap() { simd::set_level_limit(simd::Level::Avx512); }
};

void run(benchmark::State& state, const codec::Image& src, uint32_t w, uint32_t h, codec::Filter f) {
    // Has to be a named object: an unnamed temporary would lift the cap before the loop starts.
    Cap cap(state);
    for (auto _ : state) {
        auto r = codec::resize(src, w, h, f);
        benchmark::DoNotOptimize(r->pixels.data());
    }
}

void BM_Lanczos3Down(benchmark::State& s) { run(s, photo(), 2048, 1365, codec::Filter::Lanczos3); }
// Exactly a quarter on each axis: 5472 / 4 = 1368 and 3648 / 4 = 912.
void BM_TriangleDown(benchmark::State& s) { run(s, photo(), 1368, 912, codec::Filter::Triangle); }
void BM_CatmullRomUpRgba(benchmark::State& s) { run(s, small_rgba(), 2048, 1365, codec::Filter::CatmullRom); }

// Same picture, sizes and filter as BM_Lanczos3Down, so its time at level 3 shows what fetching
// rows through a callback costs.
void BM_Lanczos3DownRowSource(benchmark::State& state) {
    Cap cap(state);
    const auto& src = photo();
    for (auto _ : state) {
        auto r = codec::resize_rows(src.width, src.height, 3, [&](uint32_t y) { return src.row(y); }, 2048, 1365,
                                    codec::Filter::Lanczos3);
        benchmark::DoNotOptimize(r->pixels.data());
    }
}

BENCHMARK(BM_Lanczos3Down)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lanczos3DownRowSource)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangleDown)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatmullRomUpRgba)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
