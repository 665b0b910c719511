// Commands that exist only in test-hooks builds, so the dispatcher and the
// headless harness can be exercised before (and independently of) the real
// command bodies.
#pragma once

#include <span>

#include "commands/dispatch.h"

namespace vel::commands {

// The documented application rows only (no test rows).
std::span<const CommandRow> application_rows();

#ifdef VELMORANT_TEST_HOOKS
std::span<const CommandRow> test_command_rows();
#endif

}  // namespace vel::commands
