// Image formats named by file extension (never by content, for export
// sources) or recognised from leading bytes (for tools that get raw bytes).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "common/result.h"

namespace vel::codec {

enum class ImageFormat { Png, Jpeg, Gif, WebP, Pnm, Tiff, Tga, Dds, Bmp, Ico, Hdr, OpenExr, Farbfeld, Avif, Qoi };

const char* format_name(ImageFormat f);  // "Jpeg", "Png", ...
bool has_decoder(ImageFormat f);        // JPEG, PNG, TIFF, WebP, GIF

// Extension after the last dot of the final path component, looked up with
// ASCII letters folded. Errors: "The image format could not be determined" (no
// or empty extension) and "The file extension `.x` was not recognized as an
// image format".
Result<ImageFormat> format_by_name(std::string_view path);

// Leading-byte signatures of the formats that have a decoder.
std::optional<ImageFormat> guess_format(std::span<const uint8_t> bytes);

}  // namespace vel::codec
