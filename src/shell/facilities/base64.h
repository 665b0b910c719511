// Base64 (standard alphabet, padded) for bytes that cross the JSON channel, as
// text on both sides; the coding itself is base's (common/base64.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/base64.h"

namespace vel::shell::facilities {

inline std::string to_base64(std::string_view bytes) { return base64_encode(bytes); }

// Nothing when the text is not Base64 (whitespace is not allowed).
inline std::optional<std::string> from_base64(std::string_view text) {
    auto bytes = base64_decode_strict(text);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

}  // namespace vel::shell::facilities
