// A small pool of named threads of its own for hashing files, so a large batch
// neither starves the runtime's pools nor runs more than four reads at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vel::workspace {

class HashingPool {
public:
    // Starts `threads` workers named "{prefix}{index}"; throws std::system_error
    // when a thread cannot be started (the ones already started are stopped).
    HashingPool(size_t threads, const std::string& prefix);
    ~HashingPool();
    HashingPool(const HashingPool&) = delete;
    HashingPool& operator=(const HashingPool&) = delete;

    size_t size() const { return workers_.size(); }

    // Runs op(0) .. op(count-1) on the workers and returns when all are done.
    void run_indexed(size_t count, const std::function<void(size_t)>& op);

private:
    void worker_loop();

    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// The processor count clamped to 2..4; 2 when the system cannot tell (0).
size_t hashing_pool_size(unsigned reported_processors);

// The process's pool, created on first use; null when it could not be created.
HashingPool* hashing_pool();

// Applies `op` to every item, on the hashing pool when there is one, otherwise
// one after another here; results keep the order of the items.
template <class T, class R>
std::vector<R> in_parallel(const std::vector<T>& items, const std::function<R(const T&)>& op,
                           HashingPool* pool = hashing_pool()) {
    std::vector<R> out(items.size());
    if (!pool) {
        for (size_t i = 0; i < items.size(); ++i) out[i] = op(items[i]);
        return out;
    }
    pool->run_indexed(items.size(), [&](size_t i) { out[i] = op(items[i]); });
    return out;
}

}  // namespace vel::workspace
