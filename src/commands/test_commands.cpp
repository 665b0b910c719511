#ifdef VELMORANT_TEST_HOOKS

#include "commands/test_commands.h"

#include <array>
#include <chrono>
#include <thread>

namespace vel::commands {
namespace {

// Answers its "value" text.
Result<json::Ordered> test_echo(const Args& a) {
    VEL_TRY(auto v, a.text("value"));
    return json::Ordered(v);
}

// Rejects with its "message" text.
Result<json::Ordered> test_fail(const Args& a) {
    VEL_TRY(auto m, a.text("message"));
    return err(m);
}

// Answers null at once, then sends "test_tick" events {"n": i} for each of
// its "ticks" from a background thread, 20 ms apart.
Result<json::Ordered> test_emit_later(const Args& a) {
    VEL_TRY(auto ticks, a.texts("ticks"));
    auto window = a.window();
    a.app()->runtime().spawn_detached("vel-test-emit", [window, ticks] {
        for (const auto& t : ticks) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (window) (void)window->emit("test_tick", json::Ordered{{"n", t}});
        }
    });
    return json::Ordered(nullptr);
}

// Sleeps for "ms" milliseconds, then answers the number slept: as a task,
// and inline on the calling thread (as a blocked inline command would).
Result<json::Ordered> test_sleep(const Args& a) {
    VEL_TRY(auto ms, a.text("ms"));
    const long n = std::stol(ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(n));
    return json::Ordered(n);
}

constexpr std::array<CommandRow, 5> kRows{{
    {"velmorant_test_echo", Mode::Inline, test_echo},
    {"velmorant_test_fail", Mode::Inline, test_fail},
    {"velmorant_test_emit_later", Mode::Inline, test_emit_later},
    {"velmorant_test_sleep", Mode::Task, test_sleep},
    {"velmorant_test_sleep_inline", Mode::Inline, test_sleep},
}};

}  // namespace

std::span<const CommandRow> test_command_rows() { return kRows; }

}  // namespace vel::commands

#endif
