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

inline constexpr const char* kNotRegularText = "Not a regular file";

// Opens a path for reading without waiting and keeps it only when it is a
// regular file: a FIFO, socket or device under a photo's name answers "Not a
// regular file" at once (a directory answers the system's EISDIR text). The
// descriptor is blocking again when returned; the caller closes it.
Result<int> open_regular_file(const std::string& path);

Result<std::vector<std::uint8_t>> read_regular_file(const std::string& path, std::uint64_t max_bytes);

}  // namespace vel::io
