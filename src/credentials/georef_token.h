// The georeferencing service's access token, kept in the system's credential
// store (Secret Service) and never in a file or in the web view's storage.
#pragma once

#include <optional>
#include <string>

#include "commands/dispatch.h"
#include "common/result.h"

namespace vel::credentials {

// Attributes of the Secret Service item that holds the token. Users store it
// with: secret-tool store --label='Velmorant georeferencing token'
//         application velmorant name velmorant_georef_token
inline constexpr const char* kGeorefApplication = "velmorant";
inline constexpr const char* kGeorefName = "velmorant_georef_token";

// The stored token, nothing when no item holds one (or it is empty), or
// "Credential store: {}" when the store cannot be asked.
Result<std::optional<std::string>> read_georef_token();

// `georef_token`: no arguments; answers the token text or null.
Result<json::Ordered> cmd_georef_token(const commands::Args& a);

}  // namespace vel::credentials
