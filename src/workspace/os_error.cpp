#include "workspace/os_error.h"

#include <string.h>

#include <fmt/format.h>

namespace vel::workspace {

std::string os_error_text(int code) {
    char buf[256];
    // The XSI variant fills the buffer; the GNU one may return a static text.
    const char* msg = strerror_r(code, buf, sizeof buf);
    return fmt::format("{} (os error {})", msg, code);
}

std::string IoError::text() const { return code != 0 ? os_error_text(code) : detail; }

}  // namespace vel::workspace
