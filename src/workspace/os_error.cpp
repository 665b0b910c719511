/*
 * Gives the system's message for an errno code, otherwise the stored detail.
 */
#include "workspace/os_error.h"

#include <string.h>

#include <fmt/format.h>

namespace vel::workspace {

std::string IoError::text() const { return code != 0 ? os_error_text(code) : detail; }

}  // namespace vel::workspace
