/*
 * Runs a photo export from the command's JSON arguments to its JSON summary. `cmd_export_images`
 * turns paths back into real bytes and hands over to `export_images`, which swaps DNG sources for
 * extracted JPEGs one at a time and then calls `export_batch`. There a pool of threads draws photo
 * indexes from one atomic counter, and a photo's outcome goes into the result slot of the same
 * index. The font store and context are built once and shared by the workers. A photo that fails
 * becomes a failed result and the rest carry on.
 */
#include "host_export/export_batch.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

#include "common/diagnostics.h"
#include "host_export/output_naming.h"
#include "host_fonts/system_fonts.h"
#include "imaging/raw_convert.h"
#include "svg_overlay/font_context.h"
#include "workspace/dir_listing.h"

namespace vel::host_export {

const json::RecordSpec<ExportParams>& ExportParams::record_spec() {
    using R = ExportParams;
    // Only `custom_font_paths` may be missing, and then reads as an empty map.
    static const json::RecordSpec<R> spec("ExportParams",
                                          {
                                              json::required("images", &R::images),
                                              json::required("profile", &R::profile),
                                              json::required("style", &R::style),
                                              json::required("anchor_style", &R::anchor_style),
                                              json::required("output_dir", &R::output_dir),
                                              json::required("existing_files", &R::existing_files),
                                              json::required("preview_width", &R::preview_width),
                                              json::defaulted("custom_font_paths", &R::custom_font_paths,
                                                              std::map<std::string, std::string>{}),
                                          },
                                          json::RecordOptions{.reject_duplicates = true});
    return spec;
}

json::Ordered BatchExportResult::serialize() const {
    json::Ordered o = json::Ordered::object();
    o["total"] = total;
    o["successful"] = successful;
    o["failed"] = failed;
    json::Ordered list = json::Ordered::array();
    for (const auto& r : results) list.push_back(r.serialize());
    o["results"] = std::move(list);
    return o;
}

json::Ordered progress_payload(std::uint64_t done, std::uint64_t total, const char* phase) {
    json::Ordered o = json::Ordered::object();
    o["done"] = done;
    o["phase"] = phase;
    o["total"] = total;
    return o;
}

namespace {

// What one photo may hold at its peak: a 20 MP source decoded, its cut or
// resized copy, the canvas and the effect image of the outside effects.
constexpr std::uint64_t kPhotoMemoryBudget = 640ull << 20;

// Returns bytes, or 0 when the file or the key cannot be read, which the caller takes as unknown.
// Lines are read as key, value, unit; MemAvailable comes before the lines that have no unit, so
// the triples are still in step when it is reached. The value is in kB, hence the factor 1024.
std::uint64_t available_memory() {
    std::ifstream f("/proc/meminfo");
    std::string key;
    std::uint64_t value = 0;
    std::string unit;
    while (f >> key >> value >> unit)
        if (key == "MemAvailable:") return value * 1024;
    return 0;
}

// The pool takes every core; the window's page and the rest of the desktop must
// stay responsive meanwhile, so its threads yield to them (on Linux a nice
// value set for the calling thread's id applies to that thread only).
void yield_to_interactive_work() {
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
}

// Compares the text after the last dot without regard to case, so "a/IMG.DNG" matches. With no dot
// the whole path is compared.
bool is_dng(const std::string& path) {
    const auto dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? path : path.substr(dot + 1);
    // The cast matters for bytes above 127: `std::tolower` is undefined for negative values other
    // than EOF.
    for (auto& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == "dng";
}

}  // namespace

// With 8 processors and 3 GiB available, 3072 / 640 gives 4 workers; for 2 photos it gives 2. The
// result is at least 1, even for no photos or when `hardware_concurrency` reports 0.
unsigned batch_workers(std::size_t photos) {
    unsigned n = std::max(1u, std::thread::hardware_concurrency());
    // Unknown memory leaves the processor count as it is. Below one photo's budget the quotient is
    // 0 and the clamp raises it to 1.
    if (const std::uint64_t mem = available_memory(); mem > 0)
        n = static_cast<unsigned>(std::clamp<std::uint64_t>(mem / kPhotoMemoryBudget, 1, n));
    return static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(n, photos)));
}

BatchExportResult export_batch(const ExportRequest& request, const scene::LabelStyleExport& style,
                               const scene::AnchorStyleExport& anchor_style, const ProgressCallback& progress,
                               const BatchOptions& options) {
    const fonts::FontStore store = fonts::FontStore::read(request.custom_font_paths);
    const svg_overlay::FontContext context = svg_overlay::FontContext::make(
        store, std::make_shared<host_fonts::SystemFonts>(), host_fonts::host_render_options());

    const std::uint64_t total = request.images.size();
    // With several workers this runs on the pool threads, so `progress` has to bear concurrent
    // calls, and a higher count may arrive before a lower one. It is called outside the `try`
    // below, so it must not throw.
    auto report = [&](std::uint64_t done) {
        if (progress) progress(progress_payload(done, total, "exporting"));
    };
    report(0);

    // Temporary files that a crashed export left in these folders go first.
    std::set<std::string> folders;
    // A set, so a folder shared by many photos is cleaned once. The cleaning comes before any
    // worker starts, while this run has no temporaries of its own there. With no photos, no folder
    // is touched.
    for (const auto& image : request.images) folders.insert(image.output_dir ? *image.output_dir : request.output_dir);
    for (const auto& folder : folders) remove_stale_temporaries(folder);

    BatchExportResult out;
    out.total = total;
    // Sized before the threads start: workers write to different elements and the vector never
    // reallocates, so no lock is needed.
    out.results.resize(request.images.size());
    std::atomic<std::uint64_t> successful{0}, failed{0}, done{0};
    std::atomic<std::size_t> next{0};

    auto work = [&] {
        for (;;) {
            // `fetch_add` hands an index to exactly one worker. A worker stops on its first index
            // past the end, so with 4 workers and 10 photos the counter finishes at 14.
            const std::size_t i = next.fetch_add(1);
            if (i >= request.images.size()) return;
            const auto& image = request.images[i];
            const std::string& folder = image.output_dir ? *image.output_dir : request.output_dir;
            ExportResult r;
            // An exception leaving a pool thread would end the process, so standard exceptions
            // become this photo's failure. `std::bad_alloc` is caught first because it derives
            // from `std::exception` and would otherwise get the general message.
            try {
                r = export_single_image_with(image, request.profile, style, anchor_style, folder,
                                             request.preview_width, request.existing_files, store, context);
            } catch (const std::bad_alloc&) {
                r = ExportResult::failure("Failed to load image: Memory limit exceeded");
            } catch (const std::exception& e) {
                r = ExportResult::failure(std::string("Failed to save: ") + e.what());
            }
            (r.success ? successful : failed).fetch_add(1);
            // Moved only after `r.success` has been read for the counters, and stored before the
            // photo is reported as done.
            out.results[i] = std::move(r);
            report(done.fetch_add(1) + 1);
        }
    };

    // A worker count set in the options replaces the computed one but is still capped by the
    // photos: 8 asked for 3 photos gives 3. The inner maximum keeps an empty batch at one worker,
    // which finds nothing and returns.
    const unsigned workers = std::max<unsigned>(
        1, std::min<std::size_t>(options.workers ? options.workers : batch_workers(request.images.size()),
                                 std::max<std::size_t>(request.images.size(), 1)));
    // A single worker runs on the calling thread, which keeps its normal priority; only pool
    // threads lower theirs.
    if (workers == 1) {
        work();
    } else {
        std::vector<std::thread> pool;
        pool.reserve(workers);
        for (unsigned w = 0; w < workers; ++w)
            pool.emplace_back([&work] {
                yield_to_interactive_work();
                work();
            });
        // The threads use this function's locals by reference, so they must end before it returns.
        // After the joins the counters and results are complete.
        for (auto& t : pool) t.join();
    }
    out.successful = successful.load();
    out.failed = failed.load();
    return out;
}

// Takes `params` by value because it rewrites source paths and then moves the parts out. The count
// runs through twice: for 3 photos "preparing" goes from 0 to 3, then "exporting" does the same.
BatchExportResult export_images(ExportParams params, const ProgressCallback& progress) {
    const std::uint64_t total = params.images.size();
    auto report = [&](std::uint64_t done) {
        if (progress) progress(progress_payload(done, total, "preparing"));
    };
    report(0);
    for (std::size_t i = 0; i < params.images.size(); ++i) {
        auto& image = params.images[i];
        if (is_dng(image.source_path)) {
            // Without an extracted JPEG the photo keeps its DNG path and still goes to the batch,
            // where its outcome is recorded like the others.
            if (auto jpeg = imaging::dng_to_temp_jpeg(image.source_path)) {
                image.source_path = *jpeg;
            } else {
                diag("Export", "WARNING: Could not extract JPEG from DNG, using raw path: {}",
                     image.source_path.c_str());
            }
        }
        // Photos that need no conversion count too, so the phase ends at `total`.
        report(i + 1);
    }
    // The initialisers follow the member order of `ExportRequest`. The two styles are not moved,
    // since `export_batch` takes them by reference from `params`.
    ExportRequest request{std::move(params.images), std::move(params.profile), std::move(params.output_dir),
                          std::move(params.existing_files), params.preview_width,
                          std::move(params.custom_font_paths)};
    return export_batch(request, params.style, params.anchor_style, progress);
}

// A folder problem is a normal reply holding its text; the error path is for a `path` argument
// that cannot be read.
Result<json::Ordered> cmd_export_folder_check(const commands::Args& a) {
    VEL_TRY(auto path, a.text("path"));
    auto problem = output_folder_problem(path);
    return problem ? json::Ordered(*problem) : json::Ordered(nullptr);
}

// Failed photos are reported inside the serialized results, not as an error of the command;
// parameters that cannot be read end it before any work starts.
Result<json::Ordered> cmd_export_images(const commands::Args& a) {
    VEL_TRY(auto params, a.record<ExportParams>("params"));
    // The photos and folders as the interface listed them, back to their bytes.
    params.output_dir = workspace::real_bytes_of(params.output_dir);
    for (auto& image : params.images) {
        image.source_path = workspace::real_bytes_of(image.source_path);
        if (image.output_dir) image.output_dir = workspace::real_bytes_of(*image.output_dir);
    }
    shell::WindowRef window = a.window();
    // The window reference is captured by value, so the callback holds its own copy when pool
    // threads call it.
    const ProgressCallback progress = [window](const json::Ordered& payload) {
        // A window that is gone or refuses the event does not stop the export.
        if (window) (void)window->emit("export_progress", payload);
    };
    return export_images(std::move(params), progress).serialize();
}

}  // namespace vel::host_export
