/*
 * Checks that the runtime runs the work it is given without starving any of it, and that wait_idle
 * covers that work. The tests hold jobs on a flag, a counter or a promise, look at the state while
 * they are held, then let them go and wait for idle. Jobs capture locals by reference, so each
 * test has to drain its work before those locals go away. The last test drives the elastic pool
 * directly to fix its queue order.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "shell/runtime.h"

namespace {

using namespace std::chrono_literals;

TEST(Runtime, WaitsForTasksBlockingJobsAndDetachedThreads) {
    vel::shell::Runtime rt;
    std::atomic<int> done{0};
    rt.spawn([&] {
        int v = rt.run_blocking([] { return 41; });
        done += v;
        // Started from inside a task and still asleep when that task returns. A wait that covered
        // only the tasks could end with 41; the expected 42 needs this thread's 1 as well.
        rt.spawn_detached("vel-test", [&] {
            std::this_thread::sleep_for(30ms);
            done += 1;
        });
    });
    EXPECT_TRUE(rt.wait_idle(5s));
    EXPECT_EQ(done, 42);
    EXPECT_EQ(rt.active_jobs(), 0u);
}

TEST(Runtime, WaitIdleTimesOut) {
    vel::shell::Runtime rt;
    std::atomic<bool> stop{false};
    rt.spawn([&] {
        while (!stop) std::this_thread::sleep_for(1ms);
    });
    EXPECT_FALSE(rt.wait_idle(30ms));
    // The task reads stop by reference, so it must be released and waited for before the test
    // returns.
    stop = true;
    EXPECT_TRUE(rt.wait_idle(5s));
}

TEST(Runtime, ManyConcurrentTasksAllRun) {
    vel::shell::Runtime rt;
    std::atomic<int> n{0};
    // More blocked tasks than cores: the pool grows instead of starving.
    std::atomic<int> started{0};
    for (int i = 0; i < 32; ++i)
        rt.spawn([&] {
            ++started;
            while (started < 32) std::this_thread::sleep_for(1ms);
            ++n;
        });
    EXPECT_TRUE(rt.wait_idle(10s));
    EXPECT_EQ(n, 32);
}

TEST(Runtime, APictureReadRunsWhileEveryReadingThreadIsBusy) {
    vel::shell::Runtime rt;
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    // More held metadata reads than the reading pool has threads, and more queued behind them.
    std::atomic<int> reads{0};
    for (int i = 0; i < 40; ++i)
        rt.spawn_reader([gate, &reads] {
            gate.wait();
            ++reads;
        });
    std::promise<std::thread::id> picture;
    auto shown = picture.get_future();
    rt.spawn_reader([&picture] { picture.set_value(std::this_thread::get_id()); }, /*picture=*/true);
    const bool ran = shown.wait_for(5s) == std::future_status::ready;
    // A plain EXPECT, so that a failure still reaches the release below and the held reads can
    // finish.
    EXPECT_TRUE(ran);
    // Still zero, so the picture job ran while the gate was shut and not after a reader had come
    // free.
    EXPECT_EQ(reads, 0);
    release.set_value();
    EXPECT_TRUE(rt.wait_idle(10s));
    EXPECT_EQ(reads, 40);
    // get() would block if the picture job had not run, so it is asked only after a success.
    if (ran) {
        EXPECT_NE(shown.get(), std::this_thread::get_id());
    }
}

}  // namespace

namespace {

// One thread held busy: the queued jobs run in queue order, a `first` job
// ahead of those already waiting.
TEST(ElasticPool, AFirstJobGoesAheadOfTheQueuedOnes) {
    std::mutex mu;
    std::vector<std::string> order;
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<int> finished{0};
    {
        vel::shell::ElasticPool pool("vel-test", 1, 10s, [&] { ++finished; });
        pool.post([gate] { gate.wait(); });
        auto note = [&](std::string s) {
            // s is copied because the parameter is gone by the time the job runs.
            return [&, s] {
                std::lock_guard lk(mu);
                order.push_back(s);
            };
        };
        pool.post(note("metadata 1"));
        pool.post(note("metadata 2"));
        pool.post(note("picture"), /*first=*/true);
        release.set_value();
        // Four is the gate job plus the three notes. The wait gives up after about a second.
        for (int i = 0; i < 500 && finished < 4; ++i) std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"picture", "metadata 1", "metadata 2"}));
}

}  // namespace
