// Turning file-system names into text: invalid UTF-8 becomes U+FFFD, names are
// lower-cased with the full Unicode mapping, and the photo extensions are
// recognised the same way everywhere.
#pragma once

#include <string>
#include <string_view>

namespace vel::workspace {

// Replaces every maximal ill-formed UTF-8 subsequence with one U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Full Unicode lower-case mapping (root locale) of UTF-8 text; invalid UTF-8 is
// replaced first.
std::string unicode_lower(std::string_view text);

// The part of a file name after its last dot; empty when the name has no dot or
// its only leading dot starts the name (".velmor" has none).
std::string_view name_extension(std::string_view name);

// jpg, jpeg, png, dng, tif or tiff in any letter case.
bool has_photo_extension(std::string_view name);

// A file whose name begins with "._" is never a photo nor a sidecar.
inline bool is_companion_name(std::string_view name) { return name.starts_with("._"); }

// `dir` and `name` joined by one "/" (none added when dir already ends in one).
std::string join_path(std::string_view dir, std::string_view name);

// The text after the last "/" (the whole text when there is none).
std::string_view last_component(std::string_view path);

}  // namespace vel::workspace
