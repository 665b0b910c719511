/*
 * Ties the JSON keys of a photo's export records to the C++ fields they fill. A record's
 * deserialize() in the header asks record_spec() for the key table and lets it read the node, so
 * parsing rules live in these tables alone. ExportImageData is the outermost record; its fields
 * hold the other record types defined here. The tables are function-local statics, built on first
 * use and then shared by later reads, so they don't depend on the order in which source files
 * initialise.
 */
#include "scene/image_records.h"

#include "scene/style_records.h"

namespace vel::scene {

// The string is the JSON key and the member pointer picks the field, so a field can be renamed
// without touching the senders, while a key cannot. The pointer also fixes the C++ type: distance
// goes into a double, symbol_d into an optional string.
const json::RecordSpec<ExportPoi>& ExportPoi::record_spec() {
    using R = ExportPoi;
    // C++ initialises this static once even when two threads arrive together, and the returned
    // reference stays valid until statics are destroyed at exit.
    static const json::RecordSpec<R> spec("ExportPoi", {
        json::required("name", &R::name),
        json::required("distance", &R::distance),
        json::required("x", &R::x),
        json::required("y", &R::y),
        json::required("base_offset_x", &R::base_offset_x),
        json::required("base_offset_y", &R::base_offset_y),
        json::required("label_offset_x", &R::label_offset_x),
        json::required("label_offset_y", &R::label_offset_y),
        json::optional("symbol_d", &R::symbol_d).omittable(),
        json::optional("distance_text", &R::distance_text).omittable(),
    });
    return spec;
}

// The default for calibrated is written twice, here for records read from JSON and in the struct
// for ones built in C++; change both together.
const json::RecordSpec<ExportAnchor>& ExportAnchor::record_spec() {
    using R = ExportAnchor;
    static const json::RecordSpec<R> spec("ExportAnchor", {
        json::required("name", &R::name),
        json::required("x", &R::x),
        json::required("y", &R::y),
        json::required("label_offset_y", &R::label_offset_y),
        json::optional("logo_path", &R::logo_path).omittable(),
        json::defaulted("calibrated", &R::calibrated, true),
    });
    return spec;
}

// ExportImageData uses this type for both crop and source_crop, so a key added or made required
// here affects both.
const json::RecordSpec<ExportCrop>& ExportCrop::record_spec() {
    using R = ExportCrop;
    static const json::RecordSpec<R> spec("ExportCrop", {
        json::required("cx", &R::cx),
        json::required("cy", &R::cy),
        json::required("w", &R::w),
        json::required("h", &R::h),
        json::required("angle_deg", &R::angle_deg),
        json::defaulted("coords_only", &R::coords_only, false),
    });
    return spec;
}

const json::RecordSpec<BlockMarkerPoint>& BlockMarkerPoint::record_spec() {
    using R = BlockMarkerPoint;
    static const json::RecordSpec<R> spec("BlockMarkerPoint", {
        json::required("x", &R::x),
        json::required("y", &R::y),
        json::defaulted("smooth", &R::smooth, false),
    });
    return spec;
}

// The struct leaves font_id empty, so the default font reaches a record through this table and not
// through plain construction of a BlockText.
const json::RecordSpec<BlockText>& BlockText::record_spec() {
    using R = BlockText;
    static const json::RecordSpec<R> spec("BlockText", {
        json::required("content", &R::content),
        json::required("font_size", &R::font_size),
        json::required("color", &R::color),
        json::required("show_background", &R::show_background),
        json::required("bg_color", &R::bg_color),
        json::required("bg_opacity", &R::bg_opacity),
        json::defaulted("offset_x", &R::offset_x, 0.0).null_as_absent(),
        json::defaulted("offset_y", &R::offset_y, 0.0).null_as_absent(),
        json::defaulted("rotation", &R::rotation, 0.0).null_as_absent(),
        json::defaulted("font_id", &R::font_id, default_font_id),
    });
    return spec;
}

// A marker with just its required keys gets both outside switches off, a blur amount of 0 and an
// empty text list.
const json::RecordSpec<BlockMarker>& BlockMarker::record_spec() {
    using R = BlockMarker;
    static const json::RecordSpec<R> spec("BlockMarker", {
        json::required("points", &R::points),
        json::required("stroke_color", &R::stroke_color),
        json::required("stroke_width", &R::stroke_width),
        json::required("fill_color", &R::fill_color),
        json::required("fill_opacity", &R::fill_opacity),
        json::required("outside_color", &R::outside_color),
        json::required("outside_opacity", &R::outside_opacity),
        json::defaulted("outside_blur_on", &R::outside_blur_on, false),
        json::defaulted("outside_bw_on", &R::outside_bw_on, false),
        // The interface always sends the amount; a record without it blurs nothing.
        json::defaulted("outside_blur", &R::outside_blur, 0.0),
        json::defaulted("texts", &R::texts, [] { return std::vector<BlockText>{}; }),
    });
    return spec;
}

// Differs from BlockText in its position: x and y are required, where BlockText has offsets that
// default to 0 because they start from the boundary's centre.
const json::RecordSpec<FreeText>& FreeText::record_spec() {
    using R = FreeText;
    static const json::RecordSpec<R> spec("FreeText", {
        json::required("content", &R::content),
        json::required("font_size", &R::font_size),
        json::required("color", &R::color),
        json::required("show_background", &R::show_background),
        json::required("bg_color", &R::bg_color),
        json::required("bg_opacity", &R::bg_opacity),
        json::required("x", &R::x),
        json::required("y", &R::y),
        json::defaulted("rotation", &R::rotation, 0.0).null_as_absent(),
        json::defaulted("font_id", &R::font_id, default_font_id),
    });
    return spec;
}

// The optional keys fill std::optional fields, so code using the record must test them before
// dereferencing. rating, adjustments and show_distance also carry omittable(), while anchor, crop
// and the size keys do not; keep that distinction when adding a key.
const json::RecordSpec<ExportImageData>& ExportImageData::record_spec() {
    using R = ExportImageData;
    static const json::RecordSpec<R> spec("ExportImageData", {
        json::required("source_path", &R::source_path),
        json::required("output_filename", &R::output_filename),
        json::required("pois", &R::pois),
        json::optional("anchor", &R::anchor),
        json::optional("crop", &R::crop),
        json::optional("source_crop", &R::source_crop),
        json::optional("coord_width", &R::coord_width),
        json::optional("coord_height", &R::coord_height),
        json::optional("output_dir", &R::output_dir),
        json::optional("block_marker", &R::block_marker),
        json::optional("rating", &R::rating).omittable(),
        json::optional("adjustments", &R::adjustments).omittable(),
        json::optional("show_distance", &R::show_distance).omittable(),
        json::defaulted("free_texts", &R::free_texts, [] { return std::vector<FreeText>{}; }),
    });
    return spec;
}

}  // namespace vel::scene
