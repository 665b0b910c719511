// Asset library costs: content hashing, Deflate64 decoding, and a bundle
// export and import of a library holding Debian's DejaVu fonts.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "libraries/asset_store.h"
#include "libraries/bundles.h"
#include "libraries/deflate64.h"
#include "libraries/font_library.h"
#include "shell/app.h"

namespace {

namespace fs = std::filesystem;
using namespace vel;

// A file that cannot be opened gives an empty string, not an error.
std::string read_all(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A unique temporary folder that lives as long as the object. Removal errors are dropped, because
// an exception leaving a destructor would end the program.
struct BenchDir {
    std::string path;
    BenchDir() {
        path = (fs::temp_directory_path() / "vel-lib-bench-XXXXXX").string();
        if (!::mkdtemp(path.data())) std::abort();
    }
    ~BenchDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The app handle the library functions need, without a real shell: data and cache paths are
// derived from one folder, and allow_directory grants nothing but reports success. The constructor
// creates nothing on disk.
class DirApp : public shell::AppHandle {
public:
    explicit DirApp(std::string dir) : dir_(std::move(dir)) {}
    Result<fs::path> app_data_dir() const override { return fs::path(dir_); }
    Result<fs::path> app_cache_dir() const override { return fs::path(dir_) / "cache"; }
    Result<void> allow_directory(const fs::path&, bool) override { return {}; }
    shell::Runtime& runtime() override { return runtime_; }

private:
    std::string dir_;
    shell::Runtime runtime_;
};

void BM_HashFileBytes(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes(static_cast<size_t>(state.range(0)), 0x5A);
    for (auto _ : state) benchmark::DoNotOptimize(libraries::hash_file_bytes(bytes));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
// Inputs of 1 MiB and 16 MiB show whether the speed holds once the data outgrows the smaller
// caches.
BENCHMARK(BM_HashFileBytes)->Arg(1 << 20)->Arg(16 << 20);

void BM_Inflate64(benchmark::State& state) {
    const std::string in = read_all(std::string(VEL_LIBRARY_FIXTURES) + "/bundles/big.deflate64");
    std::string out;
    for (auto _ : state) {
        libraries::inflate64({reinterpret_cast<const std::uint8_t*>(in.data()), in.size()}, 1 << 24, out);
        benchmark::DoNotOptimize(out.data());
    }
    // The rate is in decompressed bytes, taken from what the last run left in out.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_Inflate64);

// The library: every DejaVu font of fonts-dejavu-core and -extra.
struct FontLibrary {
    // The order of these members matters: app takes its path from dir, and destruction runs in
    // reverse, so app is gone before the folder is deleted.
    BenchDir dir;
    DirApp app{dir.path + "/data"};
    std::uint64_t bytes = 0;
    FontLibrary() {
        // The iterator throws if this folder does not exist, so the font packages must be
        // installed.
        for (const auto& e : fs::directory_iterator("/usr/share/fonts/truetype/dejavu")) {
            if (e.path().extension() != ".ttf") continue;
            // Only fonts the library accepted count, which keeps the throughput figures to data it
            // really holds.
            if (libraries::add_font(app, e.path().string()).ok()) bytes += fs::file_size(e.path());
        }
    }
};

void BM_ExportLibrary(benchmark::State& state) {
    FontLibrary lib;
    // The bundle lies beside the library's data folder, not inside it.
    const std::string out = lib.dir.path + "/bundle.zip";
    for (auto _ : state) {
        auto r = libraries::write_library_bundle(lib.app, out, "{}", {});
        if (!r) state.SkipWithError(r.error().c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * lib.bytes));
}
BENCHMARK(BM_ExportLibrary)->Unit(benchmark::kMillisecond);

void BM_ImportLibrary(benchmark::State& state) {
    FontLibrary lib;
    const std::string zip = lib.dir.path + "/bundle.zip";
    // One bundle, written before the loop, serves every iteration. Without it there is nothing to
    // measure, hence the abort.
    if (!libraries::write_library_bundle(lib.app, zip, "{}", {}).ok()) std::abort();
    for (auto _ : state) {
        // Each import goes into a new empty folder, so no run finds assets left by the one before.
        // Creating the folder and the app is kept out of the timing.
        state.PauseTiming();
        BenchDir target;
        DirApp app(target.path);
        state.ResumeTiming();
        auto r = libraries::import_library_assets(app, zip, true, true);
        if (!r) state.SkipWithError(r.error().c_str());
    }
    // Counts the size of the source fonts, not of the zip, so the rate can be compared with
    // BM_ExportLibrary.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * lib.bytes));
}
BENCHMARK(BM_ImportLibrary)->Unit(benchmark::kMillisecond);

void BM_ListFonts(benchmark::State& state) {
    // The library is filled before the loop, so only listing is timed.
    FontLibrary lib;
    for (auto _ : state) {
        auto r = libraries::list_fonts(lib.app);
        if (!r) state.SkipWithError(r.error().c_str());
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ListFonts)->Unit(benchmark::kMillisecond);

}  // namespace
