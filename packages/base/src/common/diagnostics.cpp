/*
 * Builds the tagged line in memory first, so that stderr receives it through a single fwrite.
 */
#include "common/diagnostics.h"

#include <cstdio>
#include <string>

namespace vel {

void diag_line(std::string_view tag, std::string_view text) {
    std::string line;
    line.reserve(tag.size() + text.size() + 4);
    line += '[';
    line += tag;
    line += "] ";
    line += text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace vel
