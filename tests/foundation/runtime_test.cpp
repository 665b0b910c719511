#include <atomic>
#include <chrono>
#include <thread>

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

}  // namespace
