// The export batch: 16 photos of 20 MP to a 2048-pixel long edge with a
// typical overlay set (boundary with blur outside, six labels, a logo), by
// number of workers; one photo alone against a bare libjpeg-turbo decode of
// the same file plus an encode of the output size, in the same run.
//
// Counters: photos_per_s; peak_mb is the growth of the resident peak over the
// resident size at the start of the benchmark.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "codec/encode.h"
#include "host_export/export_batch.h"
#include "host_fonts/system_fonts.h"

namespace {

using namespace vel;

constexpr uint32_t kW = 5472, kH = 3648;  // 20 MP
constexpr int kPhotos = 16;

void write(const std::string& path, const std::vector<uint8_t>& b) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

struct Fixture {
    std::filesystem::path dir;
    std::vector<uint8_t> jpeg;
    host_export::ExportRequest request;
    scene::LabelStyleExport style;
    scene::AnchorStyleExport anchor_style{"logo", false, 120, true};

    Fixture() {
        dir = std::filesystem::temp_directory_path() / ("velmorant-export-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        jpeg = bench::photo_like_jpeg(kW, kH);

        std::vector<uint8_t> logo(400 * 200 * 4);
        for (size_t i = 0; i < logo.size(); i += 4)
            logo[i] = 200, logo[i + 1] = 40, logo[i + 2] = 90, logo[i + 3] = uint8_t((i / 4) % 400 < 300 ? 255 : 0);
        write((dir / "logo.png").string(), *codec::encode_png(codec::Image{400, 200, 4, logo}));

        request.profile.name = "web";
        request.profile.format = "jpeg";
        request.profile.quality = 90;
        request.profile.size_mode = "long_edge";
        request.profile.long_edge = 2048;
        request.output_dir = (dir / "out").string();
        request.existing_files = "overwrite";
        request.preview_width = 1200;
        for (int i = 0; i < kPhotos; ++i) {
            const std::string src = (dir / ("photo" + std::to_string(i) + ".jpg")).string();
            write(src, jpeg);
            request.images.push_back(photo(src, "out" + std::to_string(i) + ".jpg"));
        }

        style.mode = "boxed";
        style.bg_color = "#1d4ed8";
        style.text_color = "#ffffff";
        style.border_color = "#ffffff";
        style.font_size = 13;
        style.shape = "pill";
        style.opacity = 0.95;
        style.border_width = 1;
        style.line_width = 2;
        style.show_distance = true;
        style.show_arrow = true;
        style.units = "metric";
        style.metric_km = true;
        style.font_id = "bundled:inter";
    }
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    scene::ExportImageData photo(const std::string& src, const std::string& out) const {
        scene::ExportImageData d;
        d.source_path = src;
        d.output_filename = out;
        d.coord_width = kW;
        d.coord_height = kH;
        const char* names[] = {"Harbour", "Old Town", "Station", "Lakeside Park", "Castle Hill", "Market Hall"};
        for (int i = 0; i < 6; ++i) {
            scene::ExportPoi p;
            p.name = names[i];
            p.distance = 350.0 * (i + 1);
            p.x = 700 + 700.0 * i;
            p.y = 1500 + 250.0 * (i % 3);
            p.label_offset_y = -300;
            d.pois.push_back(p);
        }
        scene::ExportAnchor a;
        a.name = "Home";
        a.x = kW / 2.0;
        a.y = kH / 2.0 + 400;
        a.label_offset_y = -250;
        a.logo_path = (dir / "logo.png").string();
        d.anchor = a;
        scene::BlockMarker b;
        b.points = {{1800, 1400, false}, {3600, 1300, true}, {3900, 2600, false}, {2000, 2800, false}};
        b.stroke_color = "#facc15";
        b.stroke_width = 3;
        b.fill_color = "#facc15";
        b.fill_opacity = 0.15;
        b.outside_color = "#000000";
        b.outside_opacity = 0.2;
        b.outside_blur_on = true;
        b.outside_blur = 6;
        d.block_marker = b;
        return d;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Decode of the 20 MP source and encode of a 2048 × 1365 image: the floor
// under one exported photo.
void BM_BareDecodeEncode(benchmark::State& state) {
    auto& f = fixture();
    const long base = bench::reset_peak();
    for (auto _ : state) {
        auto rgb = bench::bare_decode(f.jpeg, false);
        auto out = bench::bare_encode(rgb.data(), 2048, 1365, 90);  // the first rows stand in for a resized image
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["peak_mb"] = bench::peak_mb_since(base);
}
BENCHMARK(BM_BareDecodeEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

// One photo through the whole pipeline with the overlay set.
void BM_SinglePhoto(benchmark::State& state) {
    auto& f = fixture();
    host_export::ExportRequest one = f.request;
    one.images.resize(1);
    // Built once per batch in the command too: fonts and font context are not part of a photo.
    const long base = bench::reset_peak();
    for (auto _ : state) {
        auto r = host_export::export_batch(one, f.style, f.anchor_style, {}, host_export::BatchOptions{1});
        if (r.failed) state.SkipWithError(r.results[0].error.value_or("failed").c_str());
    }
    state.counters["peak_mb"] = bench::peak_mb_since(base);
}
BENCHMARK(BM_SinglePhoto)->Unit(benchmark::kMillisecond)->UseRealTime();

// The batch of 16 by number of workers.
void BM_Batch16(benchmark::State& state) {
    auto& f = fixture();
    const unsigned workers = unsigned(state.range(0));
    const long base = bench::reset_peak();
    for (auto _ : state) {
        auto r = host_export::export_batch(f.request, f.style, f.anchor_style, {}, host_export::BatchOptions{workers});
        if (r.failed) state.SkipWithError(r.results[0].error.value_or("failed").c_str());
    }
    state.counters["photos_per_s"] =
        benchmark::Counter(double(kPhotos) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_mb"] = bench::peak_mb_since(base);
    state.counters["memory_cap_workers"] = double(host_export::batch_workers(kPhotos));
}
BENCHMARK(BM_Batch16)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
