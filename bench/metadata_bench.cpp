// read_exif on a large DNG (60 MB) and a large JPEG (12 MB), against one plain
// read of the same file and against ExifTool reading it. The files are made
// at start-up by the metadata fixture generator and removed at exit.
//
// Targets: read_exif at most 3x the plain read (one pass over the bytes),
// and at least 10x faster than `exiftool -n -j`.
//
// read_exif reads only the structure it needs and streams the file once for
// the XMP search. Also shown: the same record from the whole file read into
// memory first (how read_exif worked before), and one streamed pass over the
// file through a small buffer (the least any reader that looks at every byte
// can cost).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "geometry/metadata/file_bytes.h"
#include "geometry/metadata/read_exif.h"

namespace {

namespace fs = std::filesystem;

struct BenchFiles {
    fs::path dir;
    BenchFiles() {
        char tmpl[] = "/tmp/velmorant-metadata-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        const std::string cmd = std::string("python3 ") + METADATA_FIXTURE_SCRIPT + " --bench " + dir.string();
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "fixture generation failed\n");
        // The DNG diagnostics of every iteration would drown the report.
        std::freopen("/dev/null", "w", stderr);
    }
    ~BenchFiles() { fs::remove_all(dir); }
    std::string path(const char* name) const { return (dir / name).string(); }
};

const BenchFiles& files() {
    static BenchFiles f;
    return f;
}

const char* kNames[] = {"big.dng", "big.jpg"};

void BM_PlainRead(benchmark::State& state) {
    const std::string path = files().path(kNames[state.range(0)]);
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto f = vel::metadata::read_file_bytes(path);
        bytes = f ? f->size() : 0;
        benchmark::DoNotOptimize(f);
    }
    state.SetLabel(kNames[state.range(0)]);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

void BM_ReadExif(benchmark::State& state) {
    const std::string path = files().path(kNames[state.range(0)]);
    for (auto _ : state) {
        auto d = vel::metadata::read_exif(path);
        if (!d || !d->lat) state.SkipWithError("no metadata read");
        benchmark::DoNotOptimize(d);
    }
    state.SetLabel(kNames[state.range(0)]);
    state.SetBytesProcessed(static_cast<std::int64_t>(fs::file_size(path)) * state.iterations());
}

void BM_ReadExifWholeFile(benchmark::State& state) {
    const std::string path = files().path(kNames[state.range(0)]);
    for (auto _ : state) {
        auto f = vel::metadata::read_file_bytes(path);
        auto d = f ? vel::metadata::read_exif_bytes(f->bytes(), path, f->size()) : std::nullopt;
        if (!d || !d->lat) state.SkipWithError("no metadata read");
        benchmark::DoNotOptimize(d);
    }
    state.SetLabel(kNames[state.range(0)]);
    state.SetBytesProcessed(static_cast<std::int64_t>(fs::file_size(path)) * state.iterations());
}

void BM_StreamedRead(benchmark::State& state) {
    const std::string path = files().path(kNames[state.range(0)]);
    for (auto _ : state) {
        auto f = vel::metadata::LazyFile::open(path);
        std::uint64_t sum = 0;
        if (!f || !f->stream(0, [&](std::span<const std::uint8_t> piece, std::uint64_t, std::size_t) {
                sum += piece.back();
            }))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel(kNames[state.range(0)]);
    state.SetBytesProcessed(static_cast<std::int64_t>(fs::file_size(path)) * state.iterations());
}

void BM_ExifTool(benchmark::State& state) {
    const std::string path = files().path(kNames[state.range(0)]);
    const std::string cmd = "exiftool -n -j '" + path + "' >/dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("exiftool failed");
    state.SetLabel(kNames[state.range(0)]);
}

BENCHMARK(BM_PlainRead)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamedRead)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadExif)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadExifWholeFile)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExifTool)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
