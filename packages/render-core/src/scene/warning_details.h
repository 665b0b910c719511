// What an export reports with a photo's warnings, and a font's tracking class.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/document.h"

namespace vel::scene {

struct WarningDetails {
    std::vector<std::string> fonts;  // unresolved font ids, each once
    std::vector<std::string> parts;  // skipped overlay parts ("base_dot", "icon", ...)
    std::vector<std::string> chars;  // missing characters, one per string

    // {"fonts":[..],"parts":[..],"chars":[..]}, keys in this order.
    json::Ordered serialize() const;
};

enum class PreviewTracking { Tighter, Looser };

// "tighter", "looser", or null when the font has no class.
json::Ordered serialize(std::optional<PreviewTracking> t);
const char* preview_tracking_name(PreviewTracking t);

}  // namespace vel::scene
