// Overlay rendering costs at export sizes: compositing a full-size pixmap,
// rasterising a boundary wash document, and drawing a boundary of random
// points that crosses itself everywhere.
#include <benchmark/benchmark.h>

#include <random>

#include "overlay/boundary.h"

#include "svg_overlay/documents.h"
#include "svg_render/render.h"

using namespace vel;

namespace {

void BM_AlphaBlit(benchmark::State& state) {
    const auto side = static_cast<std::uint32_t>(state.range(0));
    codec::Image canvas = codec::Image::blank(side, side);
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
    codec::Image canvas = codec::Image::blank(side, side);
    for (auto _ : state) {
        auto r = svg_render::render_svg_shapes(canvas, doc, 0, 0, side, side);
        benchmark::DoNotOptimize(r.ok());
    }
}
BENCHMARK(BM_BoundaryWash)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

// Pass 0 of a boundary of random points over a 2000 x 1500 photo, drawn at an
// output `width` wide with the default look (white 3 px outline, black wash
// at 0.4, black and white outside) and every vertex kept.
void BM_TangledBoundary(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const auto width = static_cast<std::uint32_t>(state.range(1));
    const std::uint32_t height = width * 3 / 4;
    std::mt19937 rng(30);
    std::uniform_real_distribution<double> x(0, 2000), y(0, 1500);
    scene::BlockMarker b;
    for (std::size_t i = 0; i < count; ++i) b.points.push_back({x(rng), y(rng), false});
    b.stroke_color = "#FFFFFF";
    b.stroke_width = 3;
    b.fill_color = "#FFFFFF";
    b.outside_color = "#000000";
    b.outside_opacity = 0.4;
    b.outside_bw_on = true;
    const double s = width / 2000.0, ui = width / 800.0;
    const auto context = svg_overlay::FontContext::make(fonts::FontStore{}, nullptr, fonts::RenderOptions{});
    codec::Image photo = codec::Image::blank(width, height);
    for (std::size_t i = 0; i < photo.pixels.size(); ++i) photo.pixels[i] = static_cast<std::uint8_t>(i * 7 % 251);
    for (auto _ : state) {
        auto canvas = photo;
        auto r = overlay::draw_block_marker(s, s, ui, canvas, b, {}, context, false, 0);
        if (!r) state.SkipWithError(r.error().c_str());
        benchmark::DoNotOptimize(canvas.pixels.data());
    }
}
BENCHMARK(BM_TangledBoundary)
    ->Args({30000, 256})
    ->Args({30000, 2000})
    ->Args({1000000, 2000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Pass 0 of a boundary at the point limit over a 640 x 480 photo that crosses
// itself everywhere: the lattice walk (arg 0) or uniform random points (1),
// with an opaque (0), translucent (1), zero-width (2) or no (3) outline. The
// same boundaries as tests/export/make_tangled_boundary.py makes.
void BM_BoundaryAtLimit(benchmark::State& state) {
    const bool lattice = state.range(0) == 0;
    const int style = static_cast<int>(state.range(1));
    std::mt19937 rng(46);
    std::uniform_int_distribution<int> x(0, 639), y(0, 479);
    scene::BlockMarker b;
    for (std::size_t i = 0; i < scene::kMaxBoundaryPoints; ++i)
        b.points.push_back(lattice ? scene::BlockMarkerPoint{double((i * 7919) % 640), double((i * 104729) % 480), false}
                                   : scene::BlockMarkerPoint{double(x(rng)), double(y(rng)), false});
    const char* colours[] = {"#FFFFFF", "rgba(255,255,255,0.5)", "#FFFFFF", "none"};
    b.stroke_color = colours[style];
    b.stroke_width = style == 2 ? 0 : 3;
    b.fill_color = "#FFFFFF";
    b.fill_opacity = 0.2;
    b.outside_color = "#000000";
    b.outside_opacity = 0.4;
    b.outside_bw_on = true;
    const auto context = svg_overlay::FontContext::make(fonts::FontStore{}, nullptr, fonts::RenderOptions{});
    codec::Image photo = codec::Image::blank(640, 480);
    for (std::size_t i = 0; i < photo.pixels.size(); ++i) photo.pixels[i] = static_cast<std::uint8_t>(i * 7 % 251);
    for (auto _ : state) {
        auto canvas = photo;
        auto r = overlay::draw_block_marker(1, 1, 0.8, canvas, b, {}, context, false, 0);
        if (!r) state.SkipWithError(r.error().c_str());
        benchmark::DoNotOptimize(canvas.pixels.data());
    }
}
BENCHMARK(BM_BoundaryAtLimit)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
