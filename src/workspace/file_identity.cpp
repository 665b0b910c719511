/*
 * Computes a file's SHA-256 and remembers it for as long as size and modification time stay the
 * same. A lookup goes stat, cache, hash, second stat; the digest is stored and returned only if
 * both stats agree, with one retry when they differ. Failures end up as text in the result. The
 * mutex guards just the map, not the reading, so threads can hash different files at once through
 * one shared cache.
 */
#include "workspace/file_identity.h"

#include <errno.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "workspace/hashing_pool.h"
#include "workspace/os_error.h"

namespace vel::workspace {

std::optional<uint64_t> modified_ms(const std::optional<FileTime>& t) {
    if (!t || t->sec < 0) return std::nullopt;
    // 128 bits because INT64_MAX seconds times 1000 does not fit in 64; such a time is capped
    // below instead of wrapping. For 1 s and 999,999,999 ns the sum is 1000 + 999 = 1999.
    const unsigned __int128 ms =
        static_cast<unsigned __int128>(t->sec) * 1000u + static_cast<unsigned __int128>(t->nsec / 1'000'000u);
    if (ms > UINT64_MAX) return UINT64_MAX;
    return static_cast<uint64_t>(ms);
}

Result<Stamp> stat_stamp(const std::string& path) {
    struct statx sx;
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_TYPE | STATX_SIZE | STATX_MTIME, &sx) != 0)
        return err("Could not read the file: " + os_error_text(errno));
    // statx may leave out fields a file system cannot supply, so the mask is tested before a field
    // is used. A missing time leaves `modified` empty, which keeps the file out of the cache.
    if (!(sx.stx_mask & STATX_TYPE) || !S_ISREG(sx.stx_mode)) return err("Not a file");
    Stamp s;
    s.size = sx.stx_size;
    if (sx.stx_mask & STATX_MTIME) s.modified = FileTime{sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
    return s;
}

json::Ordered FileIdentity::to_json() const {
    json::Ordered o = json::Ordered::object();
    auto opt = [](const auto& v) { return v ? json::Ordered(*v) : json::Ordered(nullptr); };
    o["path"] = path;
    o["sha256"] = opt(sha256);
    o["file_size"] = opt(file_size);
    o["modified_ms"] = opt(modified_ms);
    o["error"] = opt(error);
    return o;
}

Result<std::string> sha256_file(const std::string& path) {
    auto failure = [](int code) { return err("Could not read the file: " + os_error_text(code)); };
    // Non-blocking so a FIFO swapped in after the stat cannot stall a worker.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return failure(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    static constexpr size_t kChunk = 1u << 20;
    std::vector<unsigned char> buf(kChunk);
    static const bool sodium_ready = sodium_init() >= 0;
    (void)sodium_ready;
    crypto_hash_sha256_state st;
    crypto_hash_sha256_init(&st);
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return failure(errno);
        }
        if (n == 0) break;
        crypto_hash_sha256_update(&st, buf.data(), static_cast<unsigned long long>(n));
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&st, digest);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text = "sha256:";
    for (unsigned char b : digest) {
        text.push_back(kHex[b >> 4]);
        text.push_back(kHex[b & 15]);
    }
    return text;
}

std::string IdentityCache::path_key(const std::string& path) {
    const bool absolute = path.starts_with('/');
    std::vector<std::string_view> parts;
    size_t i = 0;
    // Runs up to and including i == size: "a//b/" splits into a, empty, b, empty, and the empty
    // parts are dropped. A ".." is kept, since with links in the path removing it could name
    // another file.
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        const std::string_view part(path.data() + i, j - i);
        // "." counts only as the first component of a relative path.
        if (!part.empty() && !(part == "." && (absolute || !parts.empty()))) parts.push_back(part);
        i = j + 1;
    }
    std::string key = absolute ? "/" : "";
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) key.push_back('/');
        key.append(parts[k]);
    }
    return key;
}

FileIdentity IdentityCache::identify(const std::string& path) { return identify_observed(path, nullptr); }

FileIdentity IdentityCache::identify_observed(const std::string& path,
                                              const std::function<void(int)>& after_hash) {
    FileIdentity out;
    out.path = path;
    const std::string key = path_key(path);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        auto first = stat_stamp(path);
        if (!first) {
            out.error = first.error();
            return out;
        }
        const Stamp stamp = *first;
        out.file_size = stamp.size;
        out.modified_ms = modified_ms(stamp.modified);

        // Without a time, equal size alone would have to vouch for the content, so the cache is
        // neither read here nor written below.
        if (stamp.modified) {
            std::lock_guard lk(mu_);
            auto it = entries_.find(key);
            if (it != entries_.end() && it->second.stamp == stamp) {
                out.sha256 = it->second.digest;
                return out;
            }
        }

        auto hashed = sha256_file(path);
        if (!hashed) {
            out.error = hashed.error();
            return out;
        }
        if (after_hash) after_hash(attempt);

        auto again = stat_stamp(path);
        if (!again) {
            out.error = again.error();
            return out;
        }
        // The first mismatch starts over with a fresh stat; the second gives an error, with the
        // size and time of the last attempt still filled in.
        if (!(*again == stamp)) {
            if (attempt == 1) continue;
            out.error = "The file changed while it was being read";
            return out;
        }
        if (stamp.modified) {
            std::lock_guard lk(mu_);
            // Copies the digest, so this must come before the move below.
            entries_.insert_or_assign(key, Entry{stamp, *hashed});
        }
        out.sha256 = std::move(*hashed);
        return out;
    }
    return out;  // not reached: the second attempt always answers
}

// Blocks until every path is done; results line up with `paths`, and a file that fails carries its
// own error without stopping the others.
std::vector<FileIdentity> IdentityCache::identify_all(const std::vector<std::string>& paths) {
    return in_parallel<std::string, FileIdentity>(paths, [this](const std::string& p) { return identify(p); });
}

IdentityCache& session_cache() {
    // Never destroyed, so hashing threads still running at exit cannot reach a dead map.
    static IdentityCache* cache = new IdentityCache;
    return *cache;
}

}  // namespace vel::workspace
