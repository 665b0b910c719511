// The pin and house outlines of the anchor markers, compiled in from
// packages/core/src/marker_paths.json (the interface draws from the same file).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "common/result.h"
#include "json/read.h"

namespace vel::svg_overlay {

struct MarkerPath {
    std::array<float, 4> view_box{};  // min x, min y, width, height
    std::string d;                    // path data, used verbatim

    static const json::RecordSpec<MarkerPath>& record_spec();
};

struct MarkerPaths {
    MarkerPath pin;
    MarkerPath house;

    static const json::RecordSpec<MarkerPaths>& record_spec();
};

// Strict reading of a marker document; the error names the compiled-in file.
Result<MarkerPaths> parse_marker_paths(std::string_view text);

// The process-wide outlines, parsed on first use. A build whose document does
// not read stops the process with the reader's message.
const MarkerPaths& marker_paths();

}  // namespace vel::svg_overlay
