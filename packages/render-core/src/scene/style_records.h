// Records that hold for every photo of an export batch: output profile, label
// style and anchor style. Read once from the request, then shared read-only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/read.h"

namespace vel::scene {

std::string default_units();    // "metric"
std::string default_font_id();  // "bundled:inter"

struct ExportProfile {
    std::string name;
    std::string format;  // exactly "png" selects PNG; anything else JPEG
    uint8_t quality = 0;
    std::string size_mode;  // "long_edge", "short_edge", "dimensions"; else base size
    std::optional<uint32_t> long_edge;
    std::optional<uint32_t> short_edge;
    std::optional<uint32_t> custom_width;
    std::optional<uint32_t> custom_height;
    bool dont_enlarge = false;
    bool transparent = false;

    bool is_png() const { return format == "png"; }

    static const json::RecordSpec<ExportProfile>& record_spec();
    static Result<ExportProfile> deserialize(json::Node n) { return record_spec().read(n); }
};

struct LabelStyleExport {
    std::string mode;  // "icon", "minimal", anything else boxed
    std::string bg_color;
    std::string text_color;
    double font_size = 0;
    std::string shape;
    double opacity = 0;
    std::optional<double> bg_opacity;  // nothing: the background uses `opacity`
    std::string border_color;
    double border_width = 0;
    double line_width = 0;
    bool show_distance = false;
    bool show_arrow = false;
    std::string units;
    bool metric_km = false;
    bool show_base_dots = true;
    bool drop_shadow = true;
    std::string font_id;
    double icon_font_size = 0;  // <= 0: use font_size

    static const json::RecordSpec<LabelStyleExport>& record_spec();
    static Result<LabelStyleExport> deserialize(json::Node n) { return record_spec().read(n); }
};

struct AnchorStyleExport {
    std::string mode;  // "pin", "house", "logo", "label"; anything else draws nothing
    bool show_address = false;
    double logo_size = 100;
    bool logo_shadow = false;

    static const json::RecordSpec<AnchorStyleExport>& record_spec();
    static Result<AnchorStyleExport> deserialize(json::Node n) { return record_spec().read(n); }
};

}  // namespace vel::scene
