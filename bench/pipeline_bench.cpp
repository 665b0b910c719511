// One 20-megapixel photo through the export's pixel steps (the functions the
// export itself runs), stage by stage and whole, against a bare libjpeg-turbo
// decode of the same file plus an encode of the same output size in the same
// run.
//
// Counters: peak_mb is the growth of the resident peak over the resident size
// at the start of the benchmark (the source JPEG and fixtures excluded).
#include <algorithm>
#include <cmath>

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "codec/decode.h"
#include "codec/encode.h"
#include "codec/jpeg_rows.h"
#include "codec/output_size.h"
#include "codec/resample.h"
#include "crop/crop.h"
#include "common/numeric.h"
#include "host_export/export_pixels.h"
#include "tone/apply_tone.h"

namespace {

using namespace vel;

constexpr uint32_t kW = 5472, kH = 3648;  // 20 MP, a common drone sensor

void report_peak(benchmark::State& state, long base_kb) { state.counters["peak_mb"] = bench::peak_mb_since(base_kb); }

const std::vector<uint8_t>& source_jpeg() {
    static const std::vector<uint8_t> bytes = bench::photo_like_jpeg(kW, kH);
    return bytes;
}

scene::ExportProfile long_edge_profile() {
    scene::ExportProfile p;
    p.name = "Export";
    p.format = "jpeg";
    p.quality = 90;
    p.size_mode = "long_edge";
    p.long_edge = 2048;
    return p;
}

tone::ToneColorAdjustments adjustments() {
    tone::ToneColorAdjustments a;
    a.version = 1;
    a.enabled = true;
    a.exposure = 0.5;
    a.contrast = 20;
    a.highlights = -30;
    a.shadows = 25;
    a.saturation = 10;
    return a;
}

const scene::ExportCrop kRotatedCrop{kW / 2.0, kH / 2.0, kW * 0.8, kH * 0.8, 7.5, false};

// ---- bare reference -------------------------------------------------------------

// Arg 1: the decode buffer asks for huge pages as the pipeline's buffers do,
// so the comparison is not just about page faults.
void BM_BareDecodeEncode(benchmark::State& state) {
    const auto& jpeg = source_jpeg();
    const long base = bench::reset_peak();
    for (auto _ : state) {
        auto rgb = bench::bare_decode(jpeg, state.range(0) != 0);
        // Same output size as the pipeline; the first rows stand in for the picture.
        auto out = bench::bare_encode(rgb.data(), 2048, 1365, 90);
        benchmark::DoNotOptimize(out.data());
    }
    report_peak(state, base);
}

// ---- the pipeline ---------------------------------------------------------------------

// The export's own pixel steps: a plain resize decodes the JPEG row by row
// into the resampler; a crop is cut in bands as the resampler asks for them.
std::vector<uint8_t> run_pipeline(const std::vector<uint8_t>& jpeg, bool rotated_crop) {
    auto source = host_export::SourcePixels::open(jpeg, "source.jpg");
    uint32_t base_w = source->width(), base_h = source->height();
    if (rotated_crop) {
        base_w = saturating_round<uint32_t>(kRotatedCrop.w);
        base_h = saturating_round<uint32_t>(kRotatedCrop.h);
    }
    const auto size = codec::calculate_output_size(base_w, base_h, long_edge_profile());
    const tone::ToneColorAdjustments tone = adjustments();
    host_export::CanvasSpec spec;
    spec.crop = rotated_crop ? &kRotatedCrop : nullptr;
    spec.coord_width = kW;
    spec.coord_height = kH;
    spec.width = size.width;
    spec.height = size.height;
    spec.adjustments = &tone;
    auto canvas = host_export::render_canvas(*source, spec);
    return *host_export::encode_canvas_jpeg(std::move(*canvas), 90);
}

void BM_Pipeline(benchmark::State& state) {
    const auto& jpeg = source_jpeg();
    const bool crop = state.range(0) != 0;
    const long base = bench::reset_peak();
    for (auto _ : state) {
        auto out = run_pipeline(jpeg, crop);
        benchmark::DoNotOptimize(out.data());
    }
    report_peak(state, base);
}

// ---- stages ------------------------------------------------------------------------------

void BM_StageDecode(benchmark::State& state) {
    const auto& jpeg = source_jpeg();
    for (auto _ : state) {
        auto d = codec::decode_memory(jpeg, codec::ImageFormat::Jpeg);
        benchmark::DoNotOptimize(d->data.data());
    }
}

const codec::Image& decoded_source() {
    static const codec::Image img = *codec::to_rgb8(*codec::decode_memory(source_jpeg(), codec::ImageFormat::Jpeg));
    return img;
}

// Decode and resize as one pass, as a plain export runs them.
void BM_StageDecodeResizeStreamed(benchmark::State& state) {
    const auto& jpeg = source_jpeg();
    const long base = bench::reset_peak();
    for (auto _ : state) {
        auto rows = codec::JpegRows::open(jpeg);
        auto r = codec::resize_rows(
            kW, kH, 3, [&](uint32_t) { return rows->next_row(); }, 2048, 1365, codec::Filter::Lanczos3);
        benchmark::DoNotOptimize(r->pixels.data());
    }
    report_peak(state, base);
}

void BM_StageRotatedCrop(benchmark::State& state) {
    const auto& src = decoded_source();
    for (auto _ : state) {
        auto c = crop::bake_crop(src, kRotatedCrop, std::nullopt, kW, kH);
        benchmark::DoNotOptimize(c->pixels.data());
    }
}

void BM_StageResizeLanczos3(benchmark::State& state) {
    const auto& src = decoded_source();
    for (auto _ : state) {
        auto r = codec::resize(src, 2048, 1365, codec::Filter::Lanczos3);
        benchmark::DoNotOptimize(r->pixels.data());
    }
}

const codec::Image& output_canvas() {
    static const codec::Image img =
        codec::rgb_to_rgba(*codec::resize(decoded_source(), 2048, 1365, codec::Filter::Lanczos3));
    return img;
}

void BM_StageTone(benchmark::State& state) {
    const auto& canvas = output_canvas();
    codec::Image work = canvas;
    for (auto _ : state) {
        state.PauseTiming();
        work.pixels = canvas.pixels;
        state.ResumeTiming();
        tone::apply_tone_color_adjustments(work, adjustments());
        benchmark::DoNotOptimize(work.pixels.data());
    }
}

void BM_StageEncode(benchmark::State& state) {
    const codec::Image rgb = codec::rgba_to_rgb(output_canvas());
    for (auto _ : state) {
        auto j = codec::encode_jpeg(rgb.pixels, rgb.width, rgb.height, 90);
        benchmark::DoNotOptimize(j->data());
    }
}

BENCHMARK(BM_BareDecodeEncode)->Arg(0)->Arg(1)->ArgName("huge_pages")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pipeline)->Arg(0)->Arg(1)->ArgName("rotated_crop")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageDecodeResizeStreamed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageRotatedCrop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageResizeLanczos3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageTone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageEncode)->Unit(benchmark::kMillisecond);

}  // namespace
