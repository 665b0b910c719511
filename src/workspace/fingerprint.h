// A photo's size, modification time and pixel size without hashing it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/document.h"

namespace vel::workspace {

struct FileFingerprint {
    uint64_t file_size = 0;
    std::string modified_at;  // whole seconds since the epoch; "" when unknown or before 1970
    std::optional<uint32_t> width;
    std::optional<uint32_t> height;

    json::Ordered to_json() const;
};

// Nothing when the path's metadata cannot be read. DNGs report their full
// sensor size, other files the frame size of a JPEG header; PNG and TIFF files
// have no dimensions here.
std::optional<FileFingerprint> file_fingerprint(const std::string& path);

}  // namespace vel::workspace
