/*
 * Text helpers for paths and names. Linux file names may hold bytes that are not UTF-8, so
 * lossy_utf8 makes them valid and unicode_lower applies it before handing text to ICU; the photo
 * test then compares lower-cased extensions. Joining and splitting work on plain bytes and look
 * only for "/" and ".".
 */
#include "workspace/path_text.h"

#include <unicode/ucasemap.h>
#include <unicode/utypes.h>

#include <array>
#include <memory>

namespace vel::workspace {

std::string lossy_utf8(std::string_view s) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    auto cont = [&](size_t k, unsigned char lo, unsigned char hi) {
        return k < n && p[k] >= lo && p[k] <= hi;
    };
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        // Length of the sequence and the allowed range of its second byte.
        size_t len = 0;
        // The second byte carries the special limits: from A0 after E0 and from 90 after F0 shut
        // out overlong forms, up to 9F after ED shuts out surrogates, up to 8F after F4 stops at
        // U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b == 0xE0) {
            len = 3, lo = 0xA0;
        } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
            len = 3;
        } else if (b == 0xED) {
            len = 3, hi = 0x9F;
        } else if (b == 0xF0) {
            len = 4, lo = 0x90;
        } else if (b >= 0xF1 && b <= 0xF3) {
            len = 4;
        } else if (b == 0xF4) {
            len = 4, hi = 0x8F;
        }
        if (len == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        // Starts at 1 so the loop moves on even after a lone lead byte. E2 82 41 stops with good =
        // 2: one U+FFFD stands for E2 82, then 41 is read afresh as "A".
        size_t good = 1;  // bytes of the sequence that are valid so far
        if (cont(i + 1, lo, hi)) {
            good = 2;
            while (good < len && cont(i + good, 0x80, 0xBF)) ++good;
        }
        if (good == len) {
            out.append(s.substr(i, len));
        } else {
            out += kReplacement;
        }
        i += good;
    }
    return out;
}

std::string unicode_lower(std::string_view text) {
    const std::string in = lossy_utf8(text);
    UErrorCode status = U_ZERO_ERROR;
    struct Close {
        void operator()(UCaseMap* m) const { ucasemap_close(m); }
    };
    // One case map per thread, opened on first use; if opening fails, that thread keeps getting
    // its text back with the case unchanged.
    thread_local std::unique_ptr<UCaseMap, Close> map(ucasemap_open("", 0, &status));
    if (!map) return in;
    std::string out(in.size() + 16, '\0');
    for (int round = 0; round < 2; ++round) {
        status = U_ZERO_ERROR;
        const int32_t len = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()),
                                                 in.data(), static_cast<int32_t>(in.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            // `len` is the full size needed, so the second round fits exactly; the missing
            // terminator is then just a warning, which U_FAILURE ignores.
            out.assign(static_cast<size_t>(len), '\0');
            continue;
        }
        if (U_FAILURE(status)) return in;
        out.resize(static_cast<size_t>(len));
        return out;
    }
    return in;
}

std::string_view name_extension(std::string_view name) {
    const size_t dot = name.rfind('.');
    // A name that only starts with a dot, such as ".jpg", has no extension.
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

bool has_photo_extension(std::string_view name) {
    const std::string_view ext = name_extension(name);
    if (ext.empty() || ext.size() > 16) return false;
    const std::string lower = unicode_lower(ext);
    static constexpr std::array<std::string_view, 6> kPhoto{"jpg", "jpeg", "png", "dng", "tif", "tiff"};
    for (auto e : kPhoto)
        if (lower == e) return true;
    return false;
}

std::string join_path(std::string_view dir, std::string_view name) {
    // Adding a slash to an empty folder would turn a relative name into an absolute one.
    if (dir.empty()) return std::string(name);
    std::string out(dir);
    if (out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

// Returns a view into `path`, which must outlive it; "a/b/" gives an empty view.
std::string_view last_component(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace vel::workspace
