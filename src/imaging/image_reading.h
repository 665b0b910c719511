// The interface's pictures: whole image files and small previews as data URLs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vel::imaging {

// The text after the last "." of the path (the whole path without one),
// ASCII letters lower-cased.
std::string path_extension(std::string_view path);

// "data:{mime};base64,..." of the file (for a DNG, its largest embedded
// JPEG when it has one); nothing when the file cannot be read.
std::optional<std::string> read_image_base64(const std::string& path);

// "data:image/jpeg;base64,..." of a small preview: a DNG's smallest embedded
// JPEG, else the JPEG thumbnail of the file's EXIF data (IFD1). Nothing when
// there is no usable preview.
std::optional<std::string> read_thumbnail_base64(const std::string& path);

}  // namespace vel::imaging
