/*
 * Reads the pin and house outlines from a JSON document embedded in the binary and keeps the
 * parsed result for the life of the process. The two record specs define the accepted shape,
 * parse_marker_paths applies them to any text, and marker_paths applies that to the embedded
 * document once.
 */
#include "svg_overlay/marker_paths.h"

#include <cstdio>
#include <cstdlib>

#include "common/embedded.h"

namespace vel::svg_overlay {

const json::RecordSpec<MarkerPath>& MarkerPath::record_spec() {
    // Both keys are required, and a repeated or unknown key is an error, so a misspelt key cannot
    // pass unnoticed.
    static const json::RecordSpec<MarkerPath> spec(
        "MarkerPath", {json::required("viewBox", &MarkerPath::view_box), json::required("d", &MarkerPath::d)},
        json::RecordOptions{.reject_duplicates = true, .deny_unknown = true});
    return spec;
}

const json::RecordSpec<MarkerPaths>& MarkerPaths::record_spec() {
    static const json::RecordSpec<MarkerPaths> spec(
        "MarkerPaths", {json::required("pin", &MarkerPaths::pin), json::required("house", &MarkerPaths::house)},
        json::RecordOptions{.reject_duplicates = true, .deny_unknown = true});
    return spec;
}

Result<MarkerPaths> parse_marker_paths(std::string_view text) {
    auto r = json::parse_as<MarkerPaths>(text);
    if (!r) return err("packages/core/src/marker_paths.json is malformed: " + r.error());
    return r;
}

const MarkerPaths& marker_paths() {
    // A function-local static is the once-cell: concurrent first callers wait
    // for the one that parses.
    static const MarkerPaths paths = [] {
        auto r = parse_marker_paths(embedded::marker_paths_json);
        // The document is fixed at build time, so a retry could not succeed and callers get a
        // plain reference with no error to handle.
        if (!r) {
            std::fprintf(stderr, "%s\n", r.error().c_str());
            std::abort();
        }
        return std::move(r).value();
    }();
    return paths;
}

}  // namespace vel::svg_overlay
