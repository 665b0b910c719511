// The interface's pictures: whole image files and small previews as data URLs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vel::imaging {

// The text after the last "." of the path (the whole path without one),
// ASCII letters lower-cased.
std::string path_extension(std::string_view path);

// The media type the bytes' signature shows (JPEG, PNG, GIF, TIFF, WebP),
// or null for bytes of none of them.
const char* image_media_type(std::span<const std::uint8_t> bytes);

// "data:{mime};base64,..." of the file (for a DNG, its largest embedded
// JPEG when it has one), the type read from the bytes, never from the name;
// nothing when the file cannot be read or its bytes are no picture type.
std::optional<std::string> read_image_base64(const std::string& path);

// "data:image/jpeg;base64,..." of a small preview: a DNG's smallest embedded
// JPEG, else the JPEG thumbnail of the file's EXIF data (IFD1). Nothing when
// there is no usable preview.
std::optional<std::string> read_thumbnail_base64(const std::string& path);

}  // namespace vel::imaging
