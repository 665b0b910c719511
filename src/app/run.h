#pragma once

namespace vel {

// Starts the application and returns the process exit status.
int run(int argc, char** argv);

}  // namespace vel
