// The tone-curve parameters compiled into the program. The interface's live
// preview carries the same document, so the two stay identical by sharing
// packages/core/src/tone_params.json.
#pragma once

#include <array>
#include <string_view>

#include "json/read.h"

namespace vel::embedded {
extern const std::string_view tone_params_json;
}

namespace vel::tone {

struct ToneResponse {
    double exposure = 0, contrast = 0, highlights = 0, shadows = 0;
    double temperature = 0, tint = 0, vibrance = 0, saturation = 0;
    static const json::RecordSpec<ToneResponse>& record_spec();
};

struct ToneGuards {
    double lum_max = 0;
    double contrast_epsilon = 0;
    double vibrance_lum_floor = 0;
    double vibrance_sat_cap = 0;
    double saturation_factor_floor = 0;
    static const json::RecordSpec<ToneGuards>& record_spec();
};

struct ToneParams {
    ToneResponse response;
    double gamma = 0;
    std::array<double, 3> luma{};
    double midpoint = 0;
    double dark_guard_scale = 0;
    std::array<double, 2> highlight_mask{};
    std::array<double, 2> shadow_mask{};
    ToneGuards guards;
    static const json::RecordSpec<ToneParams>& record_spec();
};

// Parses a parameter document strictly (every key required, unknown keys refused).
Result<ToneParams> parse_tone_params(std::string_view text);

// The compiled-in parameters, parsed on first use from any thread. A document
// that does not parse is a defect of the build: the program stops.
const ToneParams& tone_params();

}  // namespace vel::tone
