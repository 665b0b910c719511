// Where an exported photo goes: the checks on names that arrive with export
// presets, the existing-files policies and the exclusive reservation of a
// free name under "rename".
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <cstdint>

#include "common/result.h"

namespace vel::host_export {

// A file name with "/" or NUL, ".", "..", or empty; or a folder with a ".."
// component: "Invalid output name: {}". Presets come in bundles from other
// people, so neither may climb out of the chosen folder.
Result<void> check_output_name(std::string_view folder, std::string_view file_name);

// True when something is at the path (links followed; a folder counts).
bool path_exists(const std::string& path);

std::string join_path(std::string_view folder, std::string_view file_name);

// "photo.jpg" -> "photo_3.jpg"; "archive" -> "archive_3"; ".jpg" -> "_3.jpg".
std::string numbered_name(std::string_view file_name, std::uint64_t n);

struct NamedOutput {
    std::string path;
    bool reserved = false;  // an empty file was created for this photo
};

// What went wrong while naming: the folder could not be made, or the
// reservation failed for another reason than an existing name.
struct NamingError {
    bool folder = true;
    std::string message;
};

// Creates the folder with its parents, then picks the path by the policy.
// Under "rename" the chosen name is created exclusively, so two photos of one
// batch can never end up in the same file; other policies take the plain name.
std::variant<NamedOutput, NamingError> name_output(const std::string& output_dir, std::string_view existing_files,
                                                   const std::string& file_name);

}  // namespace vel::host_export
