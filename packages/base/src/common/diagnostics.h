// The process's diagnostic lines on standard error: one line per event, led by
// the bracketed name of the part that writes it, "[Sidecar] Saved: notes.json".
// Each line goes out in one write, so lines of concurrent threads never mix.
#pragma once

#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace vel {

// Writes "[tag] text" and a line end.
void diag_line(std::string_view tag, std::string_view text);

template <class... Args>
void diag(std::string_view tag, fmt::format_string<Args...> format, Args&&... args) {
    diag_line(tag, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace vel
