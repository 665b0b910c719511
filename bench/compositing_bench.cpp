// composite_edit on its interface's path (direct): a 4000 × 3000 photo with a
// 2048 × 1536 edit, the whole command (decodes, alignment, warp, sharpening,
// encoding, metadata, write) and the compositing step alone. The peak
// resident memory of one command call is measured in a child process.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "codec/decode.h"
#include "codec/encode.h"
#include "codec/resample.h"
#include "imaging/composite_edit.h"
#include "imaging/compositing.h"

namespace {

using namespace vel;

// A textured picture (value noise over a smooth top), deterministic.
codec::Image make_photo(std::uint32_t w, std::uint32_t h) {
    // Value noise on a 24-pixel lattice: each pixel blends the hashed values of its cell's four
    // corners. Neighbouring cells hash the same shared corners, so the texture has no seams.
    codec::Image img{w, h, 3, std::vector<std::uint8_t>(std::size_t(w) * h * 3)};
    auto lattice = [](std::uint32_t x, std::uint32_t y) {
        // Unsigned arithmetic wraps by definition, so the hash is the same on every platform. The
        // mask keeps it within 0 to 255.
        std::uint32_t v = x * 374761393u + y * 668265263u;
        v = (v ^ (v >> 13)) * 1274126177u;
        return float((v ^ (v >> 16)) & 0xFF);
    };
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // The fraction is the position inside the cell: x = 30 lies in cell 1 at 6 / 24 =
            // 0.25, so the left corner weighs 0.75 and the right one 0.25.
            const float fx = float(x % 24) / 24, fy = float(y % 24) / 24;
            const std::uint32_t cx = x / 24, cy = y / 24;
            float v = (lattice(cx, cy) * (1 - fx) + lattice(cx + 1, cy) * fx) * (1 - fy) +
                      (lattice(cx, cy + 1) * (1 - fx) + lattice(cx + 1, cy + 1) * fx) * fy;
            // The top two fifths become a smooth ramp instead: with h = 3000 that is rows 0 to
            // 1199, rising from 180 to just under 196.
            if (y < h * 2 / 5) v = 180 + 40 * float(y) / float(h);
            // The factors are 0.8, 0.9 and 1.0, so a v of 200 becomes 160, 180, 200, and no
            // channel exceeds the 255 that fits a byte.
            for (int c = 0; c < 3; ++c) img.pixels[(std::size_t(y) * w + x) * 3 + c] = std::uint8_t(v * (0.8f + 0.1f * c));
        }
    return img;
}

struct Files {
    std::filesystem::path dir;
    std::string photo, edit, out;
};

const Files& files() {
    // Built by the first caller and then shared, so both benchmarks read the same photo and edit
    // from disk.
    static const Files f = [] {
        Files f;
        std::string t = (std::filesystem::temp_directory_path() / "velbench-XXXXXX").string();
        // mkdtemp replaces the X characters in place, which is why the path is held in a
        // modifiable string.
        if (!::mkdtemp(t.data())) std::abort();
        f.dir = t;
        f.photo = (f.dir / "photo.jpg").string();
        f.edit = (f.dir / "edit.jpg").string();
        f.out = (f.dir / "out.jpg").string();
        const auto photo = make_photo(4000, 3000);
        const auto edit = codec::resize(photo, 2048, 1536, codec::Filter::CatmullRom).value();
        auto write = [](const std::string& p, const codec::Image& img) {
            const auto bytes = codec::encode_jpeg(img.pixels, img.width, img.height, 92).value();
            std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     std::streamsize(bytes.size()));
        };
        write(f.photo, photo);
        write(f.edit, edit);
        std::atexit([] { std::filesystem::remove_all(files().dir); });
        return f;
    }();
    return f;
}

imaging::CompositeEditParams direct_params() {
    imaging::CompositeEditParams p;
    p.original_path = files().photo;
    p.edit_jpeg_path = files().edit;
    p.output_path = files().out;
    p.direct = true;
    return p;
}

// Linux reports ru_maxrss in units of 1024 bytes, hence a single division.
double rss_mib(long kib) { return double(kib) / 1024.0; }

// The resident set now, from /proc/self/statm (pages).
double current_rss_mib() {
    // The first two fields are total size and resident size in pages; 25600 pages of 4096 bytes
    // make 100 MiB.
    long size = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> size >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_CompositeEditDirect(benchmark::State& state) {
    // Creates the input files on first use, so that work stays outside the timed loop and is
    // finished before the fork.
    const auto p = direct_params();
    for (auto _ : state) benchmark::DoNotOptimize(imaging::composite_edit(p).value());

    // One call in a fresh child: its high-water mark is the command's peak
    // plus the small resident set it starts from.
    const double start_rss = current_rss_mib();
    const pid_t child = ::fork();
    // _exit skips the exit handlers the child inherits, so the child does not remove the folder
    // the parent still uses.
    if (child == 0) _exit(imaging::composite_edit(p) ? 0 : 1);
    int status = 0;
    // wait4 blocks until this child ends and reports its usage alone, unlike getrusage, which
    // would cover all the children waited for.
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    state.counters["peak_rss_MiB"] = rss_mib(usage.ru_maxrss);
    state.counters["start_rss_MiB"] = start_rss;
}
BENCHMARK(BM_CompositeEditDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CompositeDirectOnly(benchmark::State& state) {
    // Both decodes run before the loop, so only the compositing call is timed.
    const auto photo = codec::to_rgb8(codec::decode_file(files().photo).value()).value();
    const auto edit = codec::to_rgb8(codec::decode_file(files().edit).value()).value();
    for (auto _ : state) benchmark::DoNotOptimize(imaging::composite_direct(photo, edit).value());
}
BENCHMARK(BM_CompositeDirectOnly)->Unit(benchmark::kMillisecond);

}  // namespace
