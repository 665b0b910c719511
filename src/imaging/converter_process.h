// Running the external RAW converter (velmorant-rawconv, the stand-in for the
// system image tool): spawn, drain its stderr while polling, time-out, kill
// and reap.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/raw_errors.h"

namespace vel::imaging {

// The converter binary: $VELMORANT_RAWCONV when set, else velmorant-rawconv
// beside the running executable.
std::string converter_program();

// Converts `source` to JPEG bytes through the converter. Prints the "[sips]"
// lines. The output goes to a private temporary folder that is removed
// afterwards.
RawResult<std::vector<std::uint8_t>> dng_decode_via_sips(const std::string& source);

// The process step alone, for tests: runs `argv` (argv[0] is the program),
// polling every `poll` until it ends or more than `timeout` has passed.
struct ProcessOutcome {
    bool spawned = false;
    std::string spawn_error;
    bool timed_out = false;
    bool wait_failed = false;
    std::string wait_error;
    int status = 0;            // waitpid status when it ended
    std::string stderr_text;   // captured, capped
};
ProcessOutcome run_converter(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                             std::chrono::milliseconds poll);

// "exit status: 1", "signal: 9 (SIGKILL)".
std::string exit_status_text(int status);

}  // namespace vel::imaging
