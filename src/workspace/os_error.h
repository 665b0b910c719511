// I/O errors as the workspace reports them: the system's message for an errno
// value followed by " (os error N)", or a plain text for failures that have no
// errno (invalid UTF-8, a file that is too large).
#pragma once

#include <string>
#include "common/os_error.h"

namespace vel::workspace {

struct IoError {
    int code = 0;        // errno value; 0 when the failure has none
    std::string detail;  // the text when code is 0

    static IoError os(int code) { return IoError{code, {}}; }
    static IoError other(std::string text) { return IoError{0, std::move(text)}; }

    bool is(int errno_value) const { return code != 0 && code == errno_value; }
    std::string text() const;
};

using vel::os_error_text;

}  // namespace vel::workspace
