// Edit results from the image-editing service, kept in the cache folder as
// "edit-paid-{stem}-{action}.jpg" until the interface discards them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"

namespace vel::imaging {

// The file for a stem and action; nothing when either could address a file
// outside the cache folder ("/", "\", NUL, "." or "..").
std::optional<std::filesystem::path> paid_edit_file(const std::string& stem, const std::string& action);

// Errors: "bad name: {}", "bad base64: {}", "write failed: {}".
Result<std::string> save_paid_edit(const std::string& stem, const std::string& action,
                                   const std::string& jpeg_base64);
std::optional<std::string> paid_edit_path(const std::string& stem, const std::string& action);
void discard_paid_edit(const std::string& stem, const std::string& action);

}  // namespace vel::imaging
