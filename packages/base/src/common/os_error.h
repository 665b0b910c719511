// The text every module reports for a failed system call: the system's message
// followed by " (os error N)", e.g. "No such file or directory (os error 2)".
#pragma once

#include <string>

namespace vel {

std::string os_error_text(int errnum);

}  // namespace vel
