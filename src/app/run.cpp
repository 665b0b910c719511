#include "app/run.h"

#include <cstdio>

namespace vel {

int run(int, char**) {
    // The desktop window lands with the shell; until then the commands run
    // headless through velmorant-invoke.
    std::fprintf(stderr, "velmorant: this build has no desktop window yet; use velmorant-invoke\n");
    return 1;
}

}  // namespace vel
