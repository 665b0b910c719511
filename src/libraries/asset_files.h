// File helpers shared by the logo and font libraries and the bundles.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace vel::libraries {

// Writes an asset file whole: through a temporary file and a rename, so a
// full disk leaves neither a partial file nor a changed one. Errors are the
// I/O error's text.
Result<void> write_asset_file(const std::string& path, std::span<const std::uint8_t> bytes);

// Files an operation created, removed again unless it is kept: a command
// that fails after writing its asset files leaves no file without an entry.
class CreatedFiles {
public:
    CreatedFiles() = default;
    CreatedFiles(const CreatedFiles&) = delete;
    CreatedFiles& operator=(const CreatedFiles&) = delete;
    ~CreatedFiles();
    // Writes the file; notes it when nothing was at the path before.
    Result<void> write(const std::string& path, std::span<const std::uint8_t> bytes);
    void keep() { paths_.clear(); }

private:
    std::vector<std::string> paths_;
};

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
