// Content digests of photos for the sidecars: SHA-256 of the file's bytes,
// cached for the session by path and validated by size and modification time,
// and never reported for a file that changed while it was being read.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "json/document.h"

namespace vel::workspace {

struct FileTime {
    int64_t sec = 0;
    uint32_t nsec = 0;
    bool operator==(const FileTime&) const = default;
};

struct Stamp {
    uint64_t size = 0;
    std::optional<FileTime> modified;
    bool operator==(const Stamp&) const = default;
};

// Whole milliseconds since the epoch, rounded down; nothing before 1970.
std::optional<uint64_t> modified_ms(const std::optional<FileTime>& t);

// Metadata following links: "Could not read the file: {}" or "Not a file".
Result<Stamp> stat_stamp(const std::string& path);

struct FileIdentity {
    std::string path;
    std::optional<std::string> sha256;
    std::optional<uint64_t> file_size;
    std::optional<uint64_t> modified_ms;
    std::optional<std::string> error;

    json::Ordered to_json() const;
};

// "sha256:" and 64 lower-case hex digits, or the I/O error's text. Streams the
// file through one 1 MiB buffer.
Result<std::string> sha256_file(const std::string& path);

class IdentityCache {
public:
    FileIdentity identify(const std::string& path);
    std::vector<FileIdentity> identify_all(const std::vector<std::string>& paths);

    // `after_hash(attempt)` runs between reading the file and checking it again;
    // lets a caller change the file at exactly that moment.
    FileIdentity identify_observed(const std::string& path, const std::function<void(int attempt)>& after_hash);

    // Paths compare by components: "a//b/" and "a/b" are one key.
    static std::string path_key(const std::string& path);

private:
    struct Entry {
        Stamp stamp;
        std::string digest;
    };
    std::mutex mu_;
    std::map<std::string, Entry> entries_;
};

// The session's cache, created empty on first use.
IdentityCache& session_cache();

}  // namespace vel::workspace
