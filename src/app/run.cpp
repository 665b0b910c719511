#include "app/run.h"

#include <cstdlib>
#include <stdexcept>

#include "shell/startup.h"

namespace vel {

int run(int argc, char** argv) {
    shell::ContextBuilder build = shell::generated_context;
#ifdef VELMORANT_TEST_HOOKS
    // Lets the end-to-end tests watch start-up fail while building the context.
    if (std::getenv("VELMORANT_TEST_FAIL_CONTEXT"))
        build = []() -> shell::AppContext { throw std::runtime_error("context failure requested"); };
#endif
    // The shell initialises its facilities in this order.
    const std::vector<shell::Facility> facilities{
        {"http", nullptr},     {"store", nullptr},  {"account", nullptr}, {"dialog", nullptr},
        {"opener", nullptr},   {"fs", nullptr},     {"updater", nullptr}, {"process", nullptr},
    };
    return shell::run_application(build, facilities, argc, argv);
}

}  // namespace vel
