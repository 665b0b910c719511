// File helpers shared by the logo and font libraries and the bundles.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace vel::libraries {

// Writes `bytes` to `path` in place (created or truncated). A symbolic link
// planted at the path is refused rather than followed. Errors are the I/O
// error's text.
Result<void> write_file_in_place(const std::string& path, std::span<const std::uint8_t> bytes);

// The extension of a path's file name, lower-cased with the full Unicode
// mapping: the text after the last dot; empty when the name has no dot, only a
// leading one, or the extension is not valid UTF-8.
std::string lowered_extension(std::string_view path);

// The file name of a path (text after the last "/"), or nothing when the path
// ends in "/", "." or "..".
std::optional<std::string_view> path_file_name(std::string_view path);

// "data:{media};base64,{bytes}".
std::string data_url(std::string_view media_type, std::span<const std::uint8_t> bytes);

}  // namespace vel::libraries
