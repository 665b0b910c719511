// Metadata carry-over costs next to plain copies of the same bytes: putting
// EXIF, a three-chunk profile and XMP into a 24 MP export, and enriching a
// JPEG from a 60 MB DNG (XMP near the start, and none at all: a full scan).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "codec/encode.h"
#include "metadata/dng_enrich.h"
#include "metadata/preserved_metadata.h"
#include "metadata/xmp_amend.h"

namespace {

using vel::metadata::Bytes;

// A linear congruential generator modulo 2^32: the same seed gives the same bytes. It takes bits
// 16 to 23 because the lowest bits of such a generator repeat after very short periods.
Bytes random_bytes(std::size_t n, std::uint32_t seed) {
    Bytes b(n);
    for (auto& x : b) {
        seed = seed * 1103515245u + 12345u;
        x = static_cast<std::uint8_t>(seed >> 16);
    }
    return b;
}

const Bytes& export_jpeg() {
    static const Bytes jpeg = [] {
        const std::uint32_t w = 6000, h = 4000;
        std::vector<std::uint8_t> rgb(std::size_t{w} * h * 3);
        // All three channels of a pixel get the same value, so the picture is grey. 18000 is the
        // bytes in one row, so the second term is the row number: i = 18003 gives 6001 % 251 + 1 =
        // 229. Sums above 255 wrap in the cast.
        for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>((i / 3) % 251 + (i / 18000));
        return *vel::codec::encode_jpeg(rgb, w, h, 90);
    }();
    return jpeg;
}

void BM_CopyExport(benchmark::State& state) {
    // Fetched before the loop, so the encode on first use is not timed.
    const Bytes& jpeg = export_jpeg();
    for (auto _ : state) {
        Bytes copy(jpeg.begin(), jpeg.end());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * jpeg.size()));
}

void BM_InjectMetadata(benchmark::State& state) {
    const Bytes& jpeg = export_jpeg();
    vel::metadata::PreservedMetadata meta;
    meta.exif = random_bytes(12000, 1);
    // A JPEG segment leaves at most 65519 bytes for profile data after its length field and the
    // 14-byte profile header. 140000 bytes therefore need three: 65519 + 65519 + 8962.
    meta.icc_profile = random_bytes(140000, 2);
    // The inner call starts without an existing packet, and its result is what the outer call
    // extends, so the order of nesting builds one packet from both.
    meta.xmp = vel::metadata::amend_xmp_with_rating(
        vel::metadata::amend_xmp_with_crop(std::nullopt, {3000, 2000, 4000, 3000, -2.5}, 6000, 4000), 5);
    for (auto _ : state) {
        auto out = vel::metadata::inject_metadata(jpeg, meta);
        benchmark::DoNotOptimize(out.value().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * jpeg.size()));
}

// Runs the test suite's Python generator in a temporary folder and reads one DNG from it. The
// bytes are in memory before the folder is removed. Without python3 or the source tree the program
// aborts.
Bytes fixture_dng() {
    const auto dir = std::filesystem::temp_directory_path() / "vel-metadata-bench";
    std::filesystem::create_directories(dir);
    const std::string cmd = "python3 '" VELMORANT_SOURCE_DIR "/tests/jpeg_metadata/make_fixtures.py' '" +
                            dir.string() + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) std::abort();
    std::ifstream in(dir / "dng_ii.dng", std::ios::binary);
    Bytes b(std::istreambuf_iterator<char>(in), {});
    std::filesystem::remove_all(dir);
    return b;
}

// 60 MB: the fixture's TIFF structure, then raw-looking data.
const Bytes& big_dng(bool with_xmp) {
    // Both variants are built on the first call, whichever is asked for, and stay in memory until
    // the program ends. Each is a little over 60 MiB.
    static const Bytes with = [] {
        Bytes b = fixture_dng();
        const Bytes tail = random_bytes(60u << 20, 3);
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    }();
    // Copies the first variant, so it has to be initialised after it.
    static const Bytes without = [] {
        Bytes b = with;
        // The marker is 10 bytes long, and the bound keeps the comparison inside the buffer.
        // Overwriting just its first byte hides the packet while size and offsets stay the same,
        // so the two variants differ only in whether the marker is found.
        for (std::size_t i = 0; i + 10 <= b.size(); ++i)
            if (std::memcmp(b.data() + i, "<x:xmpmeta", 10) == 0) b[i] = '_';
        return b;
    }();
    return with_xmp ? with : without;
}

void BM_CopyDng(benchmark::State& state) {
    const Bytes& dng = big_dng(true);
    for (auto _ : state) {
        Bytes copy(dng.begin(), dng.end());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * dng.size()));
}

void BM_EnrichFromDng(benchmark::State& state) {
    const Bytes& dng = big_dng(state.range(0) != 0);
    const Bytes& jpeg = export_jpeg();
    for (auto _ : state) {
        // The function takes both inputs over; the copies are part of the
        // caller's cost here and match BM_CopyDng + BM_CopyExport.
        auto r = vel::metadata::enrich_dng_temp_jpeg(dng, jpeg);
        benchmark::DoNotOptimize(r.jpeg.data());
    }
    // The rate counts the DNG's bytes only, although the JPEG is copied too.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * dng.size()));
}

}  // namespace

BENCHMARK(BM_CopyExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InjectMetadata)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyDng)->Unit(benchmark::kMillisecond);
// 1 picks the DNG with XMP, 0 the one without.
BENCHMARK(BM_EnrichFromDng)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
