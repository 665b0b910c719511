// Documents compiled into the program (packages/core/src), shared with the interface.
#pragma once

#include <string_view>

namespace vel::embedded {

extern const std::string_view marker_paths_json;

}  // namespace vel::embedded
