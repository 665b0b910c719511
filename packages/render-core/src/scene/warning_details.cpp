/*
 * Turns warning details into an ordered JSON object, and a font's optional tracking class into a
 * JSON string or null.
 */
#include "scene/warning_details.h"

namespace vel::scene {

json::Ordered WarningDetails::serialize() const {
    json::Ordered o = json::Ordered::object();
    o["fonts"] = fonts;
    o["parts"] = parts;
    o["chars"] = chars;
    return o;
}

const char* preview_tracking_name(PreviewTracking t) {
    return t == PreviewTracking::Tighter ? "tighter" : "looser";
}

// The empty case must return first, since dereferencing an empty optional is undefined.
json::Ordered serialize(std::optional<PreviewTracking> t) {
    if (!t) return nullptr;
    return preview_tracking_name(*t);
}

}  // namespace vel::scene
