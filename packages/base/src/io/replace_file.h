// Writing a file the user named, so that the path never holds half a file: the
// content goes to a temporary file beside the target, is flushed to the
// device, and takes the target's name in one rename only once complete. A
// failure or a crash on the way leaves the earlier file as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace vel::io {

// Writes the whole content into the open descriptor (blocking, not to be
// closed); an error stops the replacement.
using FileWriter = std::function<Result<void>(int fd)>;

// Where a failure of replace_file_with lies: before anything was written
// (something not a regular file is at the target, or the temporary file
// cannot be made), in the writer, or in flushing and renaming.
enum class ReplaceStep { Create, Write, Finish };

// The temporary file's name for a target named `name`: ".{name}.{16 hex}.part".
std::string replace_temporary_name(std::string_view name);

// Replaces (or creates) `target` with what `write` puts into a new temporary
// file of the same folder. Anything at the target but a regular file (or a
// symbolic link, which is itself replaced, never followed) is refused at once
// with "Not a regular file", a folder with the system's text, before any
// file is made; an existing file's permission bits are kept. On any failure
// the temporary file is removed and the target is untouched; `failed_step`,
// when given, names the step that failed.
Result<void> replace_file_with(const std::string& target, const FileWriter& write,
                               ReplaceStep* failed_step = nullptr);

// replace_file_with writing `bytes`, its failure as plain text.
Result<void> replace_file(const std::string& target, std::span<const std::uint8_t> bytes);

}  // namespace vel::io
