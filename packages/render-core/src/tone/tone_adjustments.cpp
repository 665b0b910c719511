/*
 * Maps a slider record from JSON and tells whether applying it would do anything. Reading goes
 * through one shared spec that pairs each key with the field it fills.
 */
#include "tone/tone_adjustments.h"

namespace vel::tone {

const json::RecordSpec<ToneColorAdjustments>& ToneColorAdjustments::record_spec() {
    using R = ToneColorAdjustments;
    // Built once, on first use; the reference handed out stays valid for the rest of the program.
    static const json::RecordSpec<R> spec("ToneColorAdjustments", {
        json::required("version", &R::version),
        json::required("enabled", &R::enabled),
        json::required("exposure", &R::exposure),
        json::required("contrast", &R::contrast),
        json::required("highlights", &R::highlights),
        json::required("shadows", &R::shadows),
        json::required("temperature", &R::temperature),
        json::required("tint", &R::tint),
        json::required("saturation", &R::saturation),
        json::required("vibrance", &R::vibrance),
    });
    return spec;
}

// The version plays no part, and -0.0 counts as zero.
bool ToneColorAdjustments::is_identity() const {
    if (!enabled) return true;
    // `!= 0` is true for NaN, so a NaN slider keeps the adjustment alive.
    for (double v : {exposure, contrast, highlights, shadows, temperature, tint, saturation, vibrance})
        if (v != 0) return false;
    return true;
}

}  // namespace vel::tone
