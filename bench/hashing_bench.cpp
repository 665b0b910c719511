// File hashing: single-threaded digest speed against sha256sum over the same
// files, and the hashing pool's batch throughput. Files are written once and
// stay in the page cache, so both sides measure hashing, not the disk.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "workspace/file_identity.h"

namespace {

namespace fs = std::filesystem;

struct FileSet {
    std::vector<std::string> paths;
    uint64_t bytes = 0;
};

// The benchmark's own folder, removed again when the program ends.
struct BenchDir {
    std::string path;
    BenchDir() {
        path = (fs::temp_directory_path() / "vel-hash-bench-XXXXXX").string();
        if (!::mkdtemp(path.data())) std::abort();
    }
    ~BenchDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

FileSet make_files(const std::string& tag, int count, size_t size) {
    static const BenchDir dir;
    const std::string& root = dir.path;
    FileSet set;
    std::vector<char> buf(size);
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < count; ++i) {
        for (size_t k = 0; k + 8 <= buf.size(); k += 8) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            std::memcpy(buf.data() + k, &x, 8);
        }
        const std::string p = root + "/" + tag + "-" + std::to_string(i) + ".dng";
        std::ofstream(p, std::ios::binary).write(buf.data(), static_cast<std::streamsize>(buf.size()));
        set.paths.push_back(p);
        set.bytes += size;
    }
    return set;
}

const FileSet& large_files() {
    static const FileSet set = make_files("large", 4, 128u << 20);
    return set;
}

const FileSet& photo_batch() {
    static const FileSet set = make_files("photo", 32, 24u << 20);
    return set;
}

void BM_Sha256sum(benchmark::State& state) {
    const auto& set = large_files();
    std::string cmd = "sha256sum";
    for (const auto& p : set.paths) cmd += " " + p;
    cmd += " >/dev/null";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("sha256sum failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * set.bytes));
}
BENCHMARK(BM_Sha256sum)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HashSingleThread(benchmark::State& state) {
    const auto& set = large_files();
    for (auto _ : state) {
        for (const auto& p : set.paths) benchmark::DoNotOptimize(vel::workspace::sha256_file(p));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * set.bytes));
}
BENCHMARK(BM_HashSingleThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// A batch of photo-sized files on the pool; a fresh cache each time, so every
// file is read and hashed.
void BM_PoolBatch(benchmark::State& state) {
    const auto& set = photo_batch();
    for (auto _ : state) {
        vel::workspace::IdentityCache cache;
        benchmark::DoNotOptimize(cache.identify_all(set.paths));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * set.bytes));
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * set.paths.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PoolBatch)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same batch answered from the session cache (metadata only).
void BM_CachedBatch(benchmark::State& state) {
    const auto& set = photo_batch();
    vel::workspace::IdentityCache cache;
    cache.identify_all(set.paths);
    for (auto _ : state) benchmark::DoNotOptimize(cache.identify_all(set.paths));
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * set.paths.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CachedBatch)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
