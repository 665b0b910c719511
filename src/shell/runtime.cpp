/*
 * Runs jobs on elastic thread pools and keeps one count of the outstanding work. Each spawn raises
 * the count before handing the job over, and the count falls only after the job has run and its
 * captures are destroyed. wait_idle watches that count, while each pool guards its own queue and
 * threads with a separate lock.
 */
#include "shell/runtime.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "common/diagnostics.h"

namespace vel::shell {

void set_thread_name(const std::string& name) {
    // Linux allows 16 bytes with the terminator and rejects longer names.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

ElasticPool::ElasticPool(std::string name, size_t max_threads, std::chrono::milliseconds idle_timeout,
                         std::function<void()> on_job_done)
    : name_(std::move(name)),
      max_threads_(std::max<size_t>(1, max_threads)),
      idle_timeout_(idle_timeout),
      on_job_done_(std::move(on_job_done)) {}

// Workers are detached, so the destructor waits for their count instead of joining. Jobs still
// queued are run first, since a stopping worker leaves only on an empty queue.
ElasticPool::~ElasticPool() {
    std::unique_lock lk(mu_);
    stopping_ = true;
    cv_.notify_all();
    all_exited_.wait(lk, [&] { return threads_ == 0; });
}

void ElasticPool::post(std::function<void()> job, bool first) {
    std::lock_guard lk(mu_);
    if (first) queue_.push_front(std::move(job));
    else queue_.push_back(std::move(job));
    // The queue already holds the new job: 2 idle workers cover 2 queued jobs, but a third job
    // starts a thread. Workers notified but not yet awake still count as idle, hence the
    // comparison with the queue length.
    if (idle_ >= queue_.size() || threads_ >= max_threads_) {
        cv_.notify_one();
        return;
    }
    ++threads_;
    try {
        std::thread([this] { worker_loop(); }).detach();
    } catch (const std::system_error& e) {
        // Out of threads: the queued job waits for a running worker, if any.
        --threads_;
        diag("Runtime", "could not start a {} thread: {}", name_.c_str(), e.what());
        cv_.notify_one();
    }
}

void ElasticPool::worker_loop() {
    set_thread_name(name_);
    std::unique_lock lk(mu_);
    for (;;) {
        ++idle_;
        bool got = cv_.wait_for(lk, idle_timeout_, [&] { return stopping_ || !queue_.empty(); });
        --idle_;
        // A false result means the idle time ran out with nothing queued.
        if (!got || (stopping_ && queue_.empty())) break;
        auto job = std::move(queue_.front());
        queue_.pop_front();
        lk.unlock();
        job();
        // Frees the captures before the job is reported as done.
        job = nullptr;
        if (on_job_done_) on_job_done_();
        lk.lock();
    }
    --threads_;
    // Notify while holding the lock: the destructor may free this pool as soon as
    // it sees zero threads.
    all_exited_.notify_all();
}

Runtime::Runtime() {
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    auto done = [this] { end_job(); };
    // 8 cores give 64 threads, 32 cores give 128.
    tasks_ = std::make_unique<ElasticPool>("vel-task", std::max<size_t>(64, cores * 4),
                                           std::chrono::seconds(10), done);
    blocking_ = std::make_unique<ElasticPool>("vel-blocking", 256, std::chrono::seconds(10), done);
    // 4 cores give 4 readers and 2 picture threads; 16 cores give 8 and 4.
    readers_ = std::make_unique<ElasticPool>("vel-reader", std::clamp<size_t>(cores, 2, 8),
                                             std::chrono::seconds(10), done);
    // A thumbnail is one 8 KB read and a small decode: one thread per two cores
    // keeps the visible tiles coming while the metadata reads fill the others.
    pictures_ = std::make_unique<ElasticPool>("vel-picture", std::clamp<size_t>(cores / 2, 1, 4),
                                              std::chrono::seconds(10), done);
}

// The pools are declared last, so they are destroyed first and drain while the mutex and count
// that end_job uses still exist.
Runtime::~Runtime() = default;

void Runtime::begin_job() {
    std::lock_guard lk(mu_);
    ++active_;
}

void Runtime::end_job() {
    std::lock_guard lk(mu_);
    if (--active_ == 0) idle_cv_.notify_all();
}

void Runtime::spawn(std::function<void()> job) {
    begin_job();
    tasks_->post(std::move(job));
}

void Runtime::spawn_blocking(std::function<void()> job) {
    begin_job();
    blocking_->post(std::move(job));
}

void Runtime::spawn_reader(std::function<void()> job, bool picture) {
    begin_job();
    (picture ? pictures_ : readers_)->post(std::move(job));
}

void Runtime::spawn_detached(std::string name, std::function<void()> job) {
    begin_job();
    try {
        std::thread([this, name = std::move(name), job = std::move(job)]() mutable {
            set_thread_name(name);
            job();
            job = nullptr;
            end_job();
        }).detach();
    } catch (const std::system_error& e) {
        // No thread will lower the count, so it is lowered here; the job is dropped.
        end_job();
        diag("Runtime", "could not start thread {}: {}", name.c_str(), e.what());
    }
}

bool Runtime::wait_idle(std::chrono::milliseconds timeout) {
    std::unique_lock lk(mu_);
    return idle_cv_.wait_for(lk, timeout, [&] { return active_ == 0; });
}

size_t Runtime::active_jobs() const {
    std::lock_guard lk(mu_);
    return active_;
}

}  // namespace vel::shell
