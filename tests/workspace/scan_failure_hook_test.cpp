// The test build's VELMORANT_TEST_FAIL_SCAN hook, through the real command
// table: the next N listings fail, then they work again.
#ifdef VELMORANT_TEST_HOOKS

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "commands/dispatch.h"
#include "shell/headless.h"
#include "support.h"
#include "workspace/workspace_commands.h"

namespace vel::workspace {
namespace {

using testing::TempDir;
using testing::write_file;

// Parses the arguments, sends them through the command table as scan_sidecars and blocks on a
// future until the responder fulfils the promise. The responder holds that promise by reference,
// so this frame has to outlive the answer.
commands::Reply scan(const std::string& args) {
    // The app outlives the task that answers (its runtime runs the task).
    static const auto app = std::make_shared<shell::HeadlessApp>();
    auto doc = json::Document::parse(args);
    EXPECT_TRUE(doc) << args;
    std::promise<commands::Reply> promise;
    auto answer = promise.get_future();
    commands::Invocation call{"scan_sidecars", std::move(*doc), app,
                              std::make_shared<shell::HeadlessWindow>("main", nullptr),
                              commands::Responder([&promise](commands::Reply r) { promise.set_value(std::move(r)); })};
    EXPECT_TRUE(commands::invoke_handler(call));
    auto reply = answer.get();
    // Waiting for idle after the answer keeps work left from one call from running into the next,
    // which may capture stderr or reload the failure count.
    EXPECT_TRUE(app->runtime().wait_idle(std::chrono::seconds(10)));
    return reply;
}

class ScanFailureHook : public ::testing::Test {
protected:
    // Clears the variable before reloading, so a count left by a test that stopped early at an
    // ASSERT does not carry over into later tests of the same process.
    void TearDown() override {
        ::unsetenv("VELMORANT_TEST_FAIL_SCAN");
        reload_forced_scan_failures();
    }
};

TEST_F(ScanFailureHook, TheNextNListingsFailThenTheFolderIsListed) {
    TempDir dir;
    write_file(dir / "a.jpg", "x");
    write_file(dir / "a.jpg.velmor", "{}");
    const std::string args = R"({"folderPath":")" + dir.str() + R"("})";
    const std::string forced = "Failed to list the sidecars in " + dir.str() + ": failure forced by VELMORANT_TEST_FAIL_SCAN";

    ::setenv("VELMORANT_TEST_FAIL_SCAN", "2", 1);
    reload_forced_scan_failures();
    ::testing::internal::CaptureStderr();
    // With a count of 2, first uses one failure, bad none and second the other, so third is the
    // first real listing. If bad used one up, second would already succeed.
    const auto first = scan(args);
    // Bad arguments are still reported as such and use up no failure.
    const auto bad = scan(R"({"folderPath":7})");
    const auto second = scan(args);
    const auto third = scan(args);
    const auto fourth = scan(args);
    ::testing::internal::GetCapturedStderr();

    EXPECT_FALSE(first.ok);
    EXPECT_EQ(json::dump(first.value), json::dump(json::Ordered(forced)));
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(json::dump(bad.value).find("folderPath"), std::string::npos) << json::dump(bad.value);
    EXPECT_FALSE(second.ok);
    EXPECT_EQ(json::dump(second.value), json::dump(json::Ordered(forced)));
    ASSERT_TRUE(third.ok) << json::dump(third.value);
    // The answer names the photo, not the .velmor file beside it.
    EXPECT_EQ(json::dump(third.value), json::dump(json::Ordered::array({dir / "a.jpg"})));
    EXPECT_TRUE(fourth.ok);
}

TEST_F(ScanFailureHook, UnsetZeroOrMalformedValuesForceNothing) {
    TempDir dir;
    const std::string args = R"({"folderPath":")" + dir.str() + R"("})";
    // The cast gives the null entry the same type as the string literals; without it the list's
    // element type could not be deduced. Null means unset, as distinct from empty, and 2x shows
    // that a leading number is not enough.
    for (const char* value : {static_cast<const char*>(nullptr), "", "0", "-3", "2x", "two"}) {
        if (value)
            ::setenv("VELMORANT_TEST_FAIL_SCAN", value, 1);
        else
            ::unsetenv("VELMORANT_TEST_FAIL_SCAN");
        reload_forced_scan_failures();
        ::testing::internal::CaptureStderr();
        const auto r = scan(args);
        ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(r.ok) << (value ? value : "(unset)") << ": " << json::dump(r.value);
    }
}

}  // namespace
}  // namespace vel::workspace

#endif
