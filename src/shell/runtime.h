// The async runtime behind task commands: a task pool for command bodies, a
// blocking pool for file-heavy steps, and counted detached threads for
// background work (RAW decodes). Everything started here is counted, so a
// headless caller can wait until the work a command started has ended.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

namespace vel::shell {

// Threads are started on demand up to `max_threads` and retire after idling
// for `idle_timeout`, so a body stuck on a slow disk never starves the others
// while an idle application holds no threads.
class ElasticPool {
public:
    ElasticPool(std::string name, size_t max_threads, std::chrono::milliseconds idle_timeout,
                std::function<void()> on_job_done);
    ~ElasticPool();
    ElasticPool(const ElasticPool&) = delete;
    ElasticPool& operator=(const ElasticPool&) = delete;

    // `first`: ahead of every job still queued (a job that someone waits to see).
    void post(std::function<void()> job, bool first = false);

private:
    void worker_loop();

    std::string name_;
    size_t max_threads_;
    std::chrono::milliseconds idle_timeout_;
    std::function<void()> on_job_done_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    size_t threads_ = 0;
    size_t idle_ = 0;
    bool stopping_ = false;
    std::condition_variable all_exited_;
};

class Runtime {
public:
    Runtime();
    ~Runtime();

    // Runs a command body as a task.
    void spawn(std::function<void()> job);
    // Runs file-heavy work on the blocking pool.
    void spawn_blocking(std::function<void()> job);
    // Runs `f` on the blocking pool and waits for its value (from a task).
    template <class F>
    auto run_blocking(F f) -> std::invoke_result_t<F> {
        using T = std::invoke_result_t<F>;
        auto task = std::make_shared<std::packaged_task<T()>>(std::move(f));
        auto fut = task->get_future();
        spawn_blocking([task] { (*task)(); });
        return fut.get();
    }
    // Runs a short file read on a reading pool, never on the window's thread.
    // Metadata reads share the reading pool (as many threads as cores, so a
    // folder's reads share the disk and the CPUs); a picture read (`picture`:
    // a thumbnail or a preview the window is waiting to show) runs on the
    // picture readers of its own, so no queue of metadata reads, nor the ones
    // already running on every reading thread, can hold it up.
    void spawn_reader(std::function<void()> job, bool picture = false);
    // Starts a thread of its own for long background work; counted like a job.
    void spawn_detached(std::string name, std::function<void()> job);

    // Waits until no counted work is queued or running. False on time-out.
    bool wait_idle(std::chrono::milliseconds timeout);
    size_t active_jobs() const;

private:
    void begin_job();
    void end_job();

    mutable std::mutex mu_;
    std::condition_variable idle_cv_;
    size_t active_ = 0;
    std::unique_ptr<ElasticPool> tasks_;
    std::unique_ptr<ElasticPool> blocking_;
    std::unique_ptr<ElasticPool> readers_;
    std::unique_ptr<ElasticPool> pictures_;
};

// Names the calling thread (visible in debuggers and /proc); at most 15 bytes.
void set_thread_name(const std::string& name);

}  // namespace vel::shell
