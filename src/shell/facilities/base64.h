// Base64 (standard alphabet, padded) for bytes that cross the JSON channel.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vel::shell::facilities {

std::string to_base64(std::string_view bytes);
// Nothing when the text is not Base64 (whitespace is not allowed).
std::optional<std::string> from_base64(std::string_view text);

}  // namespace vel::shell::facilities
