// The eight tone and colour sliders that travel with a photo of an export.
#pragma once

#include <cstdint>

#include "json/read.h"

namespace vel::tone {

struct ToneColorAdjustments {
    uint32_t version = 0;  // slider model version; carried, not used by the arithmetic
    bool enabled = false;
    double exposure = 0;  // stops × 2 (factor 2^(0.5 × exposure))
    double contrast = 0;  // the rest are percents
    double highlights = 0;
    double shadows = 0;
    double temperature = 0;
    double tint = 0;
    double saturation = 0;
    double vibrance = 0;

    static const json::RecordSpec<ToneColorAdjustments>& record_spec();
    static Result<ToneColorAdjustments> deserialize(json::Node n) { return record_spec().read(n); }

    // True when applying the record would change nothing (disabled, or every
    // slider exactly 0; NaN counts as a change).
    bool is_identity() const;
};

}  // namespace vel::tone
