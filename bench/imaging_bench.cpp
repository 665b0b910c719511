// Costs of the image tools: the tone finish of a developed RAW image, the
// pseudo-orthographic warp at its largest canvas, and a cache hit (two status
// reads and the key).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "imaging/cache_paths.h"
#include "imaging/pseudo_ortho.h"
#include "imaging/raw_convert.h"

namespace {

using namespace vel;

void BM_FinishLinear12MP(benchmark::State& state) {
    const std::uint32_t w = 4000, h = 3000;
    std::vector<std::uint16_t> rgb(std::size_t(w) * h * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint16_t((i * 2654435761u) >> 16);
    std::FILE* devnull = std::freopen("/dev/null", "w", stderr);
    for (auto _ : state) benchmark::DoNotOptimize(imaging::finish_linear_rgb16(rgb, w, h));
    (void)devnull;
}
BENCHMARK(BM_FinishLinear12MP)->Unit(benchmark::kMillisecond);

void BM_WarpCanvas4096(benchmark::State& state) {
    codec::Image photo{4000, 3000, 3, std::vector<std::uint8_t>(4000ull * 3000 * 3, 128)};
    const std::array<double, 9> h = {0.9, 0.1, 10, -0.05, 0.7, 20, 0.00001, 0.00002, 1};
    for (auto _ : state) benchmark::DoNotOptimize(imaging::warp_to_canvas(photo, h, 4096, 4096));
}
BENCHMARK(BM_WarpCanvas4096)->Unit(benchmark::kMillisecond);

void BM_CacheHit(benchmark::State& state) {
    const auto self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (auto _ : state) benchmark::DoNotOptimize(imaging::status_readable(imaging::cache_path_for(self)));
}
BENCHMARK(BM_CacheHit)->Unit(benchmark::kMicrosecond);

}  // namespace
