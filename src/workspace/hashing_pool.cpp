#include "workspace/hashing_pool.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <system_error>

#include "common/diagnostics.h"


namespace vel::workspace {

HashingPool::HashingPool(size_t threads, const std::string& prefix) {
    try {
        for (size_t i = 0; i < threads; ++i) {
            workers_.emplace_back([this] { worker_loop(); });
            // Named here rather than by the thread, so the names are in place
            // as soon as the pool exists.
            const std::string name = (prefix + std::to_string(i)).substr(0, 15);
            ::pthread_setname_np(workers_.back().native_handle(), name.c_str());
        }
    } catch (...) {
        {
            std::lock_guard lk(mu_);
            stopping_ = true;
        }
        cv_.notify_all();
        for (auto& t : workers_) t.join();
        throw;
    }
}

HashingPool::~HashingPool() {
    {
        std::lock_guard lk(mu_);
        stopping_ = true;
    }
    cv_.notify_all();
    for (auto& t : workers_) t.join();
}

void HashingPool::worker_loop() {
    std::unique_lock lk(mu_);
    for (;;) {
        cv_.wait(lk, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        auto job = std::move(queue_.front());
        queue_.pop_front();
        lk.unlock();
        job();
        lk.lock();
    }
}

void HashingPool::run_indexed(size_t count, const std::function<void(size_t)>& op) {
    if (count == 0) return;
    // One job per item: a worker takes the next path as soon as it is free, so
    // one huge file does not hold up the rest of the batch.
    struct Batch {
        std::mutex mu;
        std::condition_variable done_cv;
        size_t left;
        std::exception_ptr failure;
    };
    auto batch = std::make_shared<Batch>();
    batch->left = count;
    {
        std::lock_guard lk(mu_);
        for (size_t i = 0; i < count; ++i) {
            queue_.push_back([batch, &op, i] {
                try {
                    op(i);
                } catch (...) {
                    std::lock_guard blk(batch->mu);
                    if (!batch->failure) batch->failure = std::current_exception();
                }
                std::lock_guard blk(batch->mu);
                if (--batch->left == 0) batch->done_cv.notify_all();
            });
        }
    }
    cv_.notify_all();
    std::unique_lock blk(batch->mu);
    batch->done_cv.wait(blk, [&] { return batch->left == 0; });
    if (batch->failure) std::rethrow_exception(batch->failure);
}

size_t hashing_pool_size(unsigned reported_processors) {
    if (reported_processors == 0) return 2;
    return std::clamp<size_t>(reported_processors, 2, 4);
}

HashingPool* hashing_pool() {
    // Created once and kept for the run; never destroyed, so workers that are
    // still busy at exit never touch a dead pool.
    static HashingPool* pool = []() -> HashingPool* {
        try {
            return new HashingPool(hashing_pool_size(std::thread::hardware_concurrency()), "file-sha256-");
        } catch (const std::exception& e) {
            diag("FileIdentity", "Could not start the hashing pool: {}", e.what());
            return nullptr;
        }
    }();
    return pool;
}

}  // namespace vel::workspace
