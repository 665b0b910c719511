#include "common/os_error.h"

#include <string.h>

#include <fmt/format.h>

namespace vel {

std::string os_error_text(int errnum) {
    char buf[256];
    // GNU strerror_r returns the message pointer (possibly static), not an int.
    const char* text = ::strerror_r(errnum, buf, sizeof buf);
    return fmt::format("{} (os error {})", text, errnum);
}

}  // namespace vel
