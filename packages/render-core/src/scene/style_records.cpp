/*
 * Holds the key tables for the records shared by a whole export batch, and the two default names
 * those tables fall back on. deserialize() in the header fetches a record's table through
 * record_spec(), which builds it on the first call, and reads the node with it. default_font_id()
 * also serves the text records in image_records.cpp, so changing it alters photo texts as well as
 * labels.
 */
#include "scene/style_records.h"

namespace vel::scene {

// Functions rather than global strings, so static initialisers in other source files can call them
// without depending on initialisation order.
std::string default_units() { return "metric"; }
std::string default_font_id() { return "bundled:inter"; }

// The table does not tie the four size fields to size_mode: a profile may name long_edge as its
// mode and still carry no long_edge value.
const json::RecordSpec<ExportProfile>& ExportProfile::record_spec() {
    using R = ExportProfile;
    static const json::RecordSpec<R> spec("ExportProfile", {
        json::required("name", &R::name),
        json::required("format", &R::format),
        json::required("quality", &R::quality),
        json::required("size_mode", &R::size_mode),
        json::optional("long_edge", &R::long_edge),
        json::optional("short_edge", &R::short_edge),
        json::optional("custom_width", &R::custom_width),
        json::optional("custom_height", &R::custom_height),
        json::required("dont_enlarge", &R::dont_enlarge),
        json::defaulted("transparent", &R::transparent, false),
    });
    return spec;
}

// The true defaults of show_base_dots and drop_shadow repeat the struct's initialisers; units and
// font_id get theirs only here, as the struct leaves them empty.
const json::RecordSpec<LabelStyleExport>& LabelStyleExport::record_spec() {
    using R = LabelStyleExport;
    static const json::RecordSpec<R> spec("LabelStyleExport", {
        json::required("mode", &R::mode),
        json::required("bg_color", &R::bg_color),
        json::required("text_color", &R::text_color),
        json::required("font_size", &R::font_size),
        json::required("shape", &R::shape),
        json::required("opacity", &R::opacity),
        json::optional("bg_opacity", &R::bg_opacity),
        json::required("border_color", &R::border_color),
        json::required("border_width", &R::border_width),
        json::required("line_width", &R::line_width),
        json::required("show_distance", &R::show_distance),
        json::required("show_arrow", &R::show_arrow),
        json::defaulted("units", &R::units, default_units),
        json::defaulted("metric_km", &R::metric_km, false),
        json::defaulted("show_base_dots", &R::show_base_dots, true),
        json::defaulted("drop_shadow", &R::drop_shadow, true),
        json::defaulted("font_id", &R::font_id, default_font_id),
        json::defaulted("icon_font_size", &R::icon_font_size, 0.0),
    });
    return spec;
}

const json::RecordSpec<AnchorStyleExport>& AnchorStyleExport::record_spec() {
    using R = AnchorStyleExport;
    static const json::RecordSpec<R> spec("AnchorStyleExport", {
        json::required("mode", &R::mode),
        json::required("show_address", &R::show_address),
        json::defaulted("logo_size", &R::logo_size, 100.0).null_as_absent(),
        json::defaulted("logo_shadow", &R::logo_shadow, false).null_as_absent(),
    });
    return spec;
}

}  // namespace vel::scene
