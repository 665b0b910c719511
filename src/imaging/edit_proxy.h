// Reduced JPEGs of a photo for the image-editing service, kept in the cache
// folder so a repeated request costs one file read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"
#include "json/read.h"

namespace vel::imaging {

struct EditProxyParams {
    std::string image_path;
    std::optional<std::uint32_t> max_dim;
    static const json::RecordSpec<EditProxyParams>& record_spec();
};

// max_dim clamped to 256..3072; 1536 when absent.
std::uint32_t proxy_size(std::optional<std::uint32_t> max_dim);

// DJB2 of the path text's bytes, modulo 2^32.
std::uint32_t djb2(std::string_view text);

// "proxy-{stem}-{hash:08x}-{size}-{mtime}.jpg" and the family prefix
// "proxy-{stem}-{hash:08x}-".
std::string proxy_file_name(const std::string& image_path, std::uint32_t size, std::uint64_t mtime);
std::string proxy_family_prefix(const std::string& image_path);

// Base64 of the proxy JPEG. Errors: "DNG decode failed", "open failed: {}",
// "jpeg encode failed: {}".
Result<std::string> build_edit_proxy(const EditProxyParams& p);

}  // namespace vel::imaging
