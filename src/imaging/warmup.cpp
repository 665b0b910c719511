/*
 * Runs cache conversions on a small set of detached workers fed from one process-wide queue.
 * warm_dng_cache sorts the paths into cached and missing, queues the missing ones and reserves
 * worker slots; each worker_loop then takes jobs until the queue is empty and gives its slot back.
 * A path stays in the warming set from queueing until its conversion ends, which is what keeps it
 * from being converted twice at once.
 */
#include "imaging/warmup.h"

#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <set>

#include "common/diagnostics.h"
#include "imaging/cache_paths.h"
#include "imaging/raw_convert.h"

namespace vel::imaging {
namespace {

struct Job {
    std::string path;
    shell::WindowRef window;
};

// mu guards the other three members. workers counts reserved slots, including those of threads
// that have not started yet.
struct WarmState {
    std::mutex mu;
    std::set<std::string> warming;
    std::deque<Job> queue;
    int workers = 0;
};

WarmState& state() {
    static auto* s = new WarmState;  // lives as long as the process; workers may outlive main
    return *s;
}

json::Ordered ready_item(const std::string& path, const std::string& cache_path) {
    json::Ordered item = json::Ordered::object();
    item["path"] = path;
    item["cachePath"] = cache_path;
    return item;
}

void convert_one(const Job& job) {
    diag("Cache", "Background decode starting: {}", job.path.c_str());
    std::optional<std::string> cached;
    // An exception must not leave this function, or the worker would end without giving back its
    // slot or clearing the path.
    try {
        cached = dng_to_temp_jpeg(job.path);
    } catch (const std::exception& e) {
        diag("Cache", "Background decode failed: {}: {}", job.path.c_str(), e.what());
    }
    if (!cached) return;
    json::Ordered payload = json::Ordered::object();
    payload["items"] = json::Ordered::array({ready_item(job.path, *cached)});
    if (job.window) (void)job.window->emit("hires_ready", payload);
    diag("Cache", "hires_ready emitted for: {}", job.path.c_str());
}

// Drops every queued path when no worker is left to take it, so a path never
// stays marked as warming without anyone converting it.
void release_queue_if_unattended(WarmState& s) {
    // The caller must hold mu. While a worker remains, it will still drain the queue.
    if (s.workers > 0) return;
    for (const auto& j : s.queue) s.warming.erase(j.path);
    s.queue.clear();
}

// Held by a worker's job: if the thread never starts, the job is destroyed
// unrun and this gives its worker slot back.
struct WorkerTicket {
    bool ran = false;
    // Takes mu itself, so a ticket must not be destroyed by a thread that already holds it.
    ~WorkerTicket() {
        if (ran) return;
        auto& s = state();
        std::lock_guard lk(s.mu);
        --s.workers;
        release_queue_if_unattended(s);
    }
};

void worker_loop(WorkerTicket& ticket) {
    // From here on the loop gives the slot back, and the ticket's destructor must not do so a
    // second time.
    ticket.ran = true;
    auto& s = state();
    for (;;) {
        Job job;
        {
            std::lock_guard lk(s.mu);
            if (s.queue.empty()) {
                // The empty test and the release of the slot share one lock, so a path queued
                // afterwards sees the lower count and reserves a new worker.
                --s.workers;
                return;
            }
            job = std::move(s.queue.front());
            s.queue.pop_front();
        }
        // Runs without the lock, so other threads can queue paths during a long conversion.
        convert_one(job);
        std::lock_guard lk(s.mu);
        s.warming.erase(job.path);
    }
}

}  // namespace

void warm_dng_cache(const std::vector<std::string>& paths, const shell::WindowRef& window,
                    shell::Runtime& runtime) {
    auto& s = state();
    json::Ordered ready = json::Ordered::array();
    int to_start = 0;
    for (const auto& path : paths) {
        const auto cache = cache_path_for(path);
        if (status_readable(cache)) {
            ready.push_back(ready_item(path, path_text(cache)));
            continue;
        }
        bool skipped = false;
        {
            std::lock_guard lk(s.mu);
            if (s.warming.count(path)) {
                skipped = true;
            } else {
                s.warming.insert(path);
                s.queue.push_back(Job{path, window});
                // Slots are reserved while queueing: from idle, three new paths reserve two
                // workers and the third path waits in the queue.
                if (s.workers < kWarmWorkers) ++s.workers, ++to_start;
            }
        }
        if (skipped) diag("Cache", "Already warming, skipping: {}", path.c_str());
    }
    for (int i = 0; i < to_start; ++i) {
        // Copies of the lambda share this ticket, so the slot is given back once, when the last
        // copy goes. Spawning happens outside the lock because that destructor needs it.
        auto ticket = std::make_shared<WorkerTicket>();
        runtime.spawn_detached("dng-warm", [ticket] { worker_loop(*ticket); });
    }
    if (!ready.empty()) {
        diag("Cache", "{} already warm \u2014 batched hires_ready", ready.size());
        json::Ordered payload = json::Ordered::object();
        payload["items"] = std::move(ready);
        if (window) (void)window->emit("hires_ready", payload);
    }
}

bool is_warming(const std::string& path) {
    auto& s = state();
    std::lock_guard lk(s.mu);
    return s.warming.count(path) != 0;
}

}  // namespace vel::imaging
