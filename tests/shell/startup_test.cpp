// Start-up: the context thread and what happens when it fails.
#include "shell/startup.h"

#include <pthread.h>

#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace vel::shell {
namespace {

// Context builders are run through the real thread helper, and the tests look at the returned
// value or error text. The first builder records its thread and stack size in captured locals,
// which are read after the call has returned its result. The failure cases throw or ask for an
// impossible stack, and the last one needs a child process because it ends in an exit.
TEST(Startup, ContextIsBuiltOnItsOwnThreadWithAnEightMebibyteStack) {
    std::thread::id builder_thread;
    size_t stack = 0;
    auto r = build_context_on_thread([&] {
        builder_thread = std::this_thread::get_id();
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        AppContext c;
        c.version = "9.9.9";
        return c;
    });
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->version, "9.9.9");
    EXPECT_NE(builder_thread, std::this_thread::get_id());
    EXPECT_GE(stack, kContextStackBytes);
}

TEST(Startup, FailuresBecomeOneLine) {
    auto failed = build_context_on_thread([]() -> AppContext { throw std::runtime_error("boom"); });
    ASSERT_FALSE(failed.ok());
    // The exception's own text, "boom", does not appear in the fixed message.
    EXPECT_EQ(failed.error(), "velmorant: the generated application context failed during creation");

    // No system gives a thread a stack this large.
    auto no_thread = build_context_on_thread([] { return AppContext{}; }, size_t{1} << 62);
    ASSERT_FALSE(no_thread.ok());
    EXPECT_TRUE(no_thread.error().starts_with("unable to create thread with 8MiB stack: ")) << no_thread.error();
    // Longer than the prefix, so some reason must follow it.
    EXPECT_GT(no_thread.error().size(), std::string("unable to create thread with 8MiB stack: ").size());
}

TEST(StartupDeathTest, FailingContextExits101AfterOneLine) {
    // This style runs the test binary afresh for the child instead of continuing from a bare fork,
    // which matters in a process that has started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(run_application([]() -> AppContext { throw std::runtime_error("boom"); }, {}, 0, nullptr)),
                testing::ExitedWithCode(101),
                "^velmorant: the generated application context failed during creation\n$");
}

}  // namespace
}  // namespace vel::shell
