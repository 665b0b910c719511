/*
 * Names a cached JPEG by hashing the source's path, modification time and size, so a changed time
 * or size leads to a new name instead of a stale image. cache_path_for reads the status and passes
 * it through cache_key; the text helpers make paths printable.
 */
#include "imaging/cache_paths.h"

#include <sys/stat.h>

#include <fmt/format.h>

#include "imaging/siphash.h"

namespace vel::imaging {
namespace {

struct SourceStatus {
    std::uint64_t mtime = 0;
    std::uint64_t size = 0;
};

SourceStatus source_status(std::string_view source) {
    struct stat st {};
    // The copy supplies the terminating null that stat needs and a string_view may lack.
    if (::stat(std::string(source).c_str(), &st) != 0) return {};
    SourceStatus s;
    s.mtime = st.st_mtim.tv_sec > 0 ? std::uint64_t(st.st_mtim.tv_sec) : 0;
    s.size = st.st_size > 0 ? std::uint64_t(st.st_size) : 0;
    return s;
}

}  // namespace

std::uint64_t cache_key(std::string_view source, std::uint64_t mtime_secs, std::uint64_t size) {
    SipHasher13 h;
    h.write(source);
    // 0xFF cannot occur in valid UTF-8, so it marks where such a path ends. Changing the order or
    // width of these writes renames every entry.
    h.write_u8(0xFF);
    h.write_u64_le(mtime_secs);
    h.write_u64_le(size);
    h.write(std::string_view("m2"));
    h.write_u8(0xFF);
    return h.finish();
}

std::filesystem::path cache_path_for(std::string_view source) {
    const auto st = source_status(source);
    return cache_folder() / fmt::format("{:016x}.jpg", cache_key(source, st.mtime, st.size));
}

std::uint64_t mtime_secs(std::string_view path) { return source_status(path).mtime; }

bool status_readable(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

std::string lossy_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = b[i];
        std::size_t len = 0;
        // Limits for the second byte only: they shut out overlong forms (E0, F0), surrogates (ED)
        // and values above U+10FFFF (F4).
        std::uint32_t lo = 0x80, hi = 0xBF;
        if (c < 0x80) len = 1;
        else if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        }
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        // A maximal valid prefix of a broken sequence becomes one replacement.
        std::size_t k = 1;
        // Stops at the first byte that does not fit, which is then read afresh: E2 82 41 gives k =
        // 2, one replacement, then "A".
        for (; k < len && i + k < n; ++k) {
            const unsigned char cc = b[i + k];
            const std::uint32_t l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
            if (cc < l || cc > h) break;
        }
        if (k == len) {
            out.append(s.substr(i, len));
        } else {
            out += "\xEF\xBF\xBD";
        }
        i += k;
    }
    return out;
}

std::string path_text(const std::filesystem::path& p) { return lossy_utf8(p.native()); }

}  // namespace vel::imaging
