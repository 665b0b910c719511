// Start-up: the application context is built on a thread of its own with a
// large stack and joined at once; the setup step fixes the cache folder.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "common/result.h"
#include "shell/app.h"
#include "shell/config.h"

namespace vel::shell {

inline constexpr size_t kContextStackBytes = 8u * 1024 * 1024;

// Builds the context. A failure ends its thread abnormally (it throws).
using ContextBuilder = std::function<AppContext()>;

// Runs `build` on a new thread with `stack_bytes` of stack and waits for it.
// The error is the one line start-up prints before it exits with status 101.
Result<AppContext> build_context_on_thread(const ContextBuilder& build, size_t stack_bytes = kContextStackBytes);

// Fixes the cache folder (the application cache folder joined with
// "dng-cache"; left unset when that cannot be resolved), creates it and grants
// it to the asset scope without its sub-folders. Failures are ignored.
void setup_step(AppHandle& app);

// A facility of the shell (HTTP client, store, dialogs, ...): initialised in
// registration order once the application handle exists, before the setup step.
struct Facility {
    std::string name;
    std::function<void(AppHandle&)> init;
};

// The whole start-up; returns the exit status when the event loop ends or
// start-up fails (101 when the context cannot be built).
int run_application(const ContextBuilder& build, const std::vector<Facility>& facilities, int argc, char** argv);

}  // namespace vel::shell
