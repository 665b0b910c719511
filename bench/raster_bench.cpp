// Raster primitives and logo drawing over output-sized canvases. The figures
// that matter: per-pixel cost of the primitives at 24 MP, and that the blur's
// cost does not grow with sigma.
#include <benchmark/benchmark.h>

#include <vector>

#include "logos/drop_shadow.h"
#include "logos/enlarge.h"
#include "raster/blur.h"
#include "raster/colour.h"
#include "raster/draw.h"

namespace {

using namespace vel::raster;
using vel::codec::Image;

// The second loop must follow the first: it overwrites every fourth byte, the alpha, with 255, so
// the canvas is opaque whatever the pattern put there.
Image photo_canvas() {
    Image img = Image::blank(6000, 4000);
    for (std::size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = std::uint8_t(i * 31);
    for (std::size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;
    return img;
}

// The canvas is not reset between iterations, so each fill blends over the result of the last one.
// Edges at half pixels leave the outermost ring of pixels partly covered, which brings
// antialiasing into the measurement.
void BM_FillRectAaTranslucent24MP(benchmark::State& state) {
    Image canvas = photo_canvas();
    for (auto _ : state) {
        fill_rect_aa(canvas, pack_rgba(20, 30, 200, 128), 0.5, 0.5, 5999.5, 3999.5);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 6000 * 4000);
}
BENCHMARK(BM_FillRectAaTranslucent24MP)->Unit(benchmark::kMillisecond);

// Same rectangle as the translucent run but with alpha 255, so the gap between the two times comes
// from the fill's alpha alone.
void BM_FillRectAaOpaque24MP(benchmark::State& state) {
    Image canvas = photo_canvas();
    for (auto _ : state) {
        fill_rect_aa(canvas, pack_rgba(20, 30, 200, 255), 0.5, 0.5, 5999.5, 3999.5);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 6000 * 4000);
}
BENCHMARK(BM_FillRectAaOpaque24MP)->Unit(benchmark::kMillisecond);

void BM_RoundedRectWithBorder(benchmark::State& state) {
    Image canvas = photo_canvas();
    for (auto _ : state) {
        // A large label box: 1200 x 300 with a 6 px border.
        draw_rounded_rect_with_border_at(canvas, 1000.25f, 1000, 1200.0f, 300, 40.0f, pack_rgba(255, 255, 255, 230),
                                         pack_rgba(100, 108, 255, 255), 6);
        benchmark::ClobberMemory();
    }
    // Counts the box grown by the border on each side: 1200 + 2 * 6 = 1212 by 300 + 2 * 6 = 312.
    state.SetItemsProcessed(state.iterations() * 1212 * 312);
}
BENCHMARK(BM_RoundedRectWithBorder)->Unit(benchmark::kMillisecond);

void BM_BoxBlur2MP(benchmark::State& state) {
    const double sigma = double(state.range(0));
    std::vector<float> plane(2000 * 1000, 0.0f);
    for (std::size_t i = 0; i < plane.size(); i += 7) plane[i] = 1.0f;
    for (auto _ : state) {
        gaussian_blur_box3(plane, 2000, 1000, sigma);
        benchmark::ClobberMemory();
    }
    // Sigma is left out of the count, so a blur whose cost does not depend on it shows the same
    // rate for 2, 10 and 50.
    state.SetItemsProcessed(state.iterations() * 2000 * 1000);
}
BENCHMARK(BM_BoxBlur2MP)->Arg(2)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_LogoShadowAndBlit(benchmark::State& state) {
    Image canvas = photo_canvas();
    Image logo = Image::blank(400, 200);
    for (std::size_t i = 0; i < logo.pixels.size(); ++i) logo.pixels[i] = std::uint8_t(i * 13);
    for (auto _ : state) {
        const auto tile = vel::logos::logo_with_drop_shadow(vel::fonts::PreviewEngine::WebKit, logo, 3.0);
        // Taking off the tile's offsets pins the logo's own corner at (2000, 2000): a left offset
        // of 9 would put the tile at 1991.
        vel::logos::blit_logo(canvas, tile.image, 2000 - tile.left, 2000 - tile.top, 0.9f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LogoShadowAndBlit)->Unit(benchmark::kMillisecond);

// Enlarges eight times on each axis. The alpha bytes follow the same pattern as the colours, so
// the source is mostly translucent.
void BM_EnlargeLogo(benchmark::State& state) {
    Image logo = Image::blank(100, 50);
    for (std::size_t i = 0; i < logo.pixels.size(); ++i) logo.pixels[i] = std::uint8_t(i * 13);
    for (auto _ : state) {
        auto big = vel::logos::enlarge_premultiplied(logo, 800, 400, vel::fonts::PreviewEngine::WebKit);
        benchmark::DoNotOptimize(big.pixels.data());
    }
}
BENCHMARK(BM_EnlargeLogo)->Unit(benchmark::kMillisecond);

}  // namespace
