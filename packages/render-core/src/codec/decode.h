// Decoding of image files and bytes. Every codec library runs under our own
// error handler, so a malformed file gives one error text and never ends the
// process. Image sizes are checked against the memory limit from the header,
// before the pixel buffer is allocated. EXIF orientation is not applied.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codec/format.h"
#include "codec/image.h"
#include "common/result.h"
#include "common/os_error.h"

namespace vel::codec {

struct DecodeLimits {
    uint64_t max_alloc = kMemoryLimit;  // pixel buffer and codec working memory
};

// Decodes bytes as the given format. Errors: "Format error decoding Jpeg: ...",
// "Memory limit exceeded", or "The image format Bmp is not supported".
Result<DecodedImage> decode_memory(std::span<const uint8_t> bytes, ImageFormat format,
                                   const DecodeLimits& limits = {});

// Bytes whose format is recognised from their leading bytes (tools that get
// images from elsewhere than a named file). Unknown: "The image format could
// not be determined".
Result<DecodedImage> decode_bytes(std::span<const uint8_t> bytes, const DecodeLimits& limits = {});

// The format a source file is decoded as: from the path's extension, failing
// for an unknown extension or "The image format Bmp is not supported".
Result<ImageFormat> decodable_format(std::string_view path);

// The export source: format from the path's extension (contents are never
// sniffed), then decoded under the limit. Takes over `file` and closes it on
// every path.
Result<DecodedImage> decode_source(std::FILE* file, std::string_view path, const DecodeLimits& limits = {});

// Opens `path` and decodes it as decode_source does.
Result<DecodedImage> decode_file(const std::string& path, const DecodeLimits& limits = {});

// Reads a whole stream, failing with the memory-limit text past `cap` bytes.
Result<std::vector<uint8_t>> read_stream(std::FILE* file, uint64_t cap);

// "No such file or directory (os error 2)"
using vel::os_error_text;

}  // namespace vel::codec
