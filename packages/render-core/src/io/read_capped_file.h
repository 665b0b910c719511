// Whole-file reads of user-chosen paths (fonts, logos). Only regular files are
// read, with a size cap, so a FIFO or device path answers at once instead of
// blocking a worker, and an enormous file cannot exhaust memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "common/os_error.h"

namespace vel::io {

// The text of an operating-system error, e.g. "No such file or directory (os error 2)".
using vel::os_error_text;

Result<std::vector<std::uint8_t>> read_regular_file(const std::string& path, std::uint64_t max_bytes);

}  // namespace vel::io
