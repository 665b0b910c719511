// Small files that must never be seen half written (sidecars, library
// manifests) go through a temporary file beside the target, a flush to the
// device and one rename over the target.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace vel::workspace {

// A rename operation: 0 on success, otherwise the errno value.
using RenameOp = std::function<int(const std::string& from, const std::string& to)>;

// Writes `bytes` to `path` through "{path}.part" and `rename`. When the folder
// refuses the temporary file or the rename for permission while the target
// exists, the target is rewritten in place (not atomic) and an "[AtomicWrite]"
// line says so. The error is the failing step's I/O error text.
Result<void> write_atomic_with(const std::string& path, std::string_view bytes, const RenameOp& rename);

// write_atomic_with with the file system's rename.
Result<void> write_atomic(const std::string& path, std::string_view bytes);

namespace detail {
// fsync of an open descriptor: 0 or the errno value. Replaceable so that file
// systems without a flush can be imitated.
using FlushOp = std::function<int(int fd)>;
Result<void> write_atomic_impl(const std::string& path, std::string_view bytes, const RenameOp& rename,
                               const FlushOp& flush);
int system_rename(const std::string& from, const std::string& to);
int system_flush(int fd);
}  // namespace detail

}  // namespace vel::workspace
