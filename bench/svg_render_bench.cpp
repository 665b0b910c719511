// Overlay rendering costs at export sizes: compositing a full-size pixmap, and
// rasterising a boundary wash document.
#include <benchmark/benchmark.h>

#include "svg_overlay/documents.h"
#include "svg_render/render.h"

using namespace vel;

namespace {

void BM_AlphaBlit(benchmark::State& state) {
    const auto side = static_cast<std::uint32_t>(state.range(0));
    raster::RgbaImage canvas = raster::RgbaImage::blank(side, side);
    svg_render::Pixmap pm{side, side, std::vector<std::uint8_t>(std::size_t{side} * side * 4)};
    for (std::size_t i = 0; i < pm.pixels.size(); i += 4) {
        const auto a = static_cast<std::uint8_t>(i / 4 % 256);
        pm.pixels[i] = a / 2;
        pm.pixels[i + 3] = a;
    }
    for (auto _ : state) {
        svg_render::alpha_blit(canvas, pm, 0, 0);
        benchmark::DoNotOptimize(canvas.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_AlphaBlit)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_BoundaryWash(benchmark::State& state) {
    const auto side = static_cast<std::uint32_t>(state.range(0));
    svg_overlay::BoundarySvgParams p;
    p.points = {{0.2f * side, 0.2f * side}, {0.8f * side, 0.25f * side}, {0.7f * side, 0.8f * side},
                {0.25f * side, 0.7f * side}};
    p.smooth = {true, true, true, true};
    p.outside_color = "#ff0000";
    p.outside_opacity = 0.5f;
    p.stroke_color = "#ffffff";
    p.stroke_width = 4;
    p.width = static_cast<float>(side);
    p.height = static_cast<float>(side);
    const std::string doc = svg_overlay::svg_boundary(p);
    raster::RgbaImage canvas = raster::RgbaImage::blank(side, side);
    for (auto _ : state) {
        auto r = svg_render::render_svg_shapes(canvas, doc, 0, 0, side, side);
        benchmark::DoNotOptimize(r.ok());
    }
}
BENCHMARK(BM_BoundaryWash)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
