/*
 * Turns the JSON text embedded in the program into the tone parameters and hands out a single
 * shared copy. Three specs map keys to fields, the outer record holding the response and guards
 * records. The first call to tone_params() parses; later calls return the same object, so callers
 * may keep the reference.
 */
#include "tone/tone_params.h"

#include <cstdio>
#include <cstdlib>

namespace vel::tone {

namespace {
// Shared by the three specs, so an extra or misspelt key is refused in the nested records as well
// as at the top.
constexpr json::RecordOptions kStrict{.deny_unknown = true};
}

const json::RecordSpec<ToneResponse>& ToneResponse::record_spec() {
    using R = ToneResponse;
    static const json::RecordSpec<R> spec("ToneResponse", {
        json::required("exposure", &R::exposure),
        json::required("contrast", &R::contrast),
        json::required("highlights", &R::highlights),
        json::required("shadows", &R::shadows),
        json::required("temperature", &R::temperature),
        json::required("tint", &R::tint),
        json::required("vibrance", &R::vibrance),
        json::required("saturation", &R::saturation),
    }, kStrict);
    return spec;
}

const json::RecordSpec<ToneGuards>& ToneGuards::record_spec() {
    using R = ToneGuards;
    // The key is spelled apart from the field, so renaming a field leaves the document format
    // alone.
    static const json::RecordSpec<R> spec("ToneGuards", {
        json::required("lumMax", &R::lum_max),
        json::required("contrastEpsilon", &R::contrast_epsilon),
        json::required("vibranceLumFloor", &R::vibrance_lum_floor),
        json::required("vibranceSatCap", &R::vibrance_sat_cap),
        json::required("saturationFactorFloor", &R::saturation_factor_floor),
    }, kStrict);
    return spec;
}

const json::RecordSpec<ToneParams>& ToneParams::record_spec() {
    using R = ToneParams;
    static const json::RecordSpec<R> spec("ToneParams", {
        json::required("response", &R::response),
        json::required("gamma", &R::gamma),
        json::required("luma", &R::luma),
        json::required("midpoint", &R::midpoint),
        json::required("darkGuardScale", &R::dark_guard_scale),
        json::required("highlightMask", &R::highlight_mask),
        json::required("shadowMask", &R::shadow_mask),
        json::required("guards", &R::guards),
    }, kStrict);
    return spec;
}

Result<ToneParams> parse_tone_params(std::string_view text) { return json::parse_as<ToneParams>(text); }

const ToneParams& tone_params() {
    // Initialising a local static runs the lambda once even when threads race; the others wait for
    // it.
    static const ToneParams params = [] {
        auto r = parse_tone_params(embedded::tone_params_json);
        if (!r) {
            std::fprintf(stderr, "packages/core/src/tone_params.json is malformed\n");
            // Carrying on with default parameters would mean a gamma of 0, which 1 / gamma cannot
            // use.
            std::abort();
        }
        return std::move(r).value();
    }();
    return params;
}

}  // namespace vel::tone
