// Reading a folder's direct entries by name. A listing may hold entries that
// could not be read; callers decide whether to skip them or to count them.
#pragma once

#include <functional>
#include <optional>
#include <variant>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "workspace/os_error.h"

namespace vel::workspace {

struct DirEntry {
    std::string name;              // raw bytes; empty when `error` is set
    std::optional<IoError> error;  // the entry could not be read
};

// The entries of a folder in the order the system lists them ("." and ".."
// left out), or the error of opening it.
using Lister = std::function<std::variant<std::vector<DirEntry>, IoError>(const std::string& dir)>;

std::variant<std::vector<DirEntry>, IoError> list_dir(const std::string& dir);

// Upper bound on the entries read from one folder, so a pathological folder
// cannot exhaust memory; the rest is reported as one unreadable entry.
inline constexpr size_t kMaxDirEntries = 1'000'000;

enum class Kind { Missing, File, Dir, Other };
// What a path is, following links (a dangling link is Missing). `error`
// receives the errno of a failed stat when asked for.
Kind kind_of(const std::string& path, int* error = nullptr);

// The interface knows a file only by the text of its listed path, where a
// name's invalid UTF-8 became U+FFFD. This maps such a text back to the bytes
// on disk, one component at a time: a component holding U+FFFD that does not
// exist as written becomes the one entry of its folder that lists as it. A
// component that matches no entry, or more than one, stays as written (the
// caller's open then fails as for a missing file). Texts without U+FFFD are
// returned unchanged without touching the disk.
std::string real_bytes_of(std::string_view listed, const Lister& lister = list_dir);

}  // namespace vel::workspace
