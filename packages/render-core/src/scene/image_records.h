// Per-photo records of an export: the photo itself (`ExportImageData`) and the
// overlay items drawn on it. Positions are in the photo's coordinate space
// (`coord_width` × `coord_height`, by default the decoded size).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/read.h"
#include "tone/tone_adjustments.h"

namespace vel::scene {

struct ExportPoi {
    std::string name;
    double distance = 0;  // metres
    double x = 0, y = 0;
    double base_offset_x = 0, base_offset_y = 0;
    double label_offset_x = 0, label_offset_y = 0;
    std::optional<std::string> symbol_d;       // icon path data, 24 × 24 view box
    std::optional<std::string> distance_text;  // shown instead of `distance` when not empty

    static const json::RecordSpec<ExportPoi>& record_spec();
    static Result<ExportPoi> deserialize(json::Node n) { return record_spec().read(n); }
};

struct ExportAnchor {
    std::string name;
    double x = 0, y = 0;
    double label_offset_y = 0;
    std::optional<std::string> logo_path;  // empty text counts as none
    bool calibrated = true;

    static const json::RecordSpec<ExportAnchor>& record_spec();
    static Result<ExportAnchor> deserialize(json::Node n) { return record_spec().read(n); }
};

// A rotated rectangle in the coordinate space; a positive angle turns the
// rectangle's x edge toward +y (clockwise on screen).
struct ExportCrop {
    double cx = 0, cy = 0;
    double w = 0, h = 0;
    double angle_deg = 0;
    bool coords_only = false;  // pixels untouched; only overlays and XMP follow the crop

    static const json::RecordSpec<ExportCrop>& record_spec();
    static Result<ExportCrop> deserialize(json::Node n) { return record_spec().read(n); }
};

struct BlockMarkerPoint {
    double x = 0, y = 0;
    bool smooth = false;

    static const json::RecordSpec<BlockMarkerPoint>& record_spec();
    static Result<BlockMarkerPoint> deserialize(json::Node n) { return record_spec().read(n); }
};

struct BlockText {
    std::string content;
    double font_size = 0;
    std::string color;
    bool show_background = false;
    std::string bg_color;
    double bg_opacity = 0;
    double offset_x = 0, offset_y = 0;  // from the mean of the boundary points
    double rotation = 0;                // degrees
    std::string font_id;

    static const json::RecordSpec<BlockText>& record_spec();
    static Result<BlockText> deserialize(json::Node n) { return record_spec().read(n); }
};

// The most points a boundary may have. The interface's sidecar reader refuses
// a boundary with more the same way, so nothing that cannot be drawn in a few
// seconds reaches the window or an export.
inline constexpr std::size_t kMaxBoundaryPoints = 10'000;

struct BlockMarker {
    std::vector<BlockMarkerPoint> points;
    std::string stroke_color;
    double stroke_width = 0;
    std::string fill_color;
    double fill_opacity = 0;
    std::string outside_color;
    double outside_opacity = 0;
    bool outside_blur_on = false;
    bool outside_bw_on = false;
    double outside_blur = 0;
    std::vector<BlockText> texts;

    static const json::RecordSpec<BlockMarker>& record_spec();
    static Result<BlockMarker> deserialize(json::Node n) { return record_spec().read(n); }
};

struct FreeText {
    std::string content;
    double font_size = 0;
    std::string color;
    bool show_background = false;
    std::string bg_color;
    double bg_opacity = 0;
    double x = 0, y = 0;
    double rotation = 0;
    std::string font_id;

    static const json::RecordSpec<FreeText>& record_spec();
    static Result<FreeText> deserialize(json::Node n) { return record_spec().read(n); }
};

struct ExportImageData {
    std::string source_path;
    std::string output_filename;
    std::vector<ExportPoi> pois;
    std::optional<ExportAnchor> anchor;
    std::optional<ExportCrop> crop;
    std::optional<ExportCrop> source_crop;  // crop the source pixels already are the result of
    std::optional<uint32_t> coord_width;
    std::optional<uint32_t> coord_height;
    std::optional<std::string> output_dir;
    std::optional<BlockMarker> block_marker;
    std::optional<uint8_t> rating;
    std::optional<tone::ToneColorAdjustments> adjustments;
    std::optional<bool> show_distance;  // false hides distances on this photo only
    std::vector<FreeText> free_texts;

    // Deep copy: the records own all their data, so a value copy shares nothing.
    ExportImageData clone() const { return *this; }

    static const json::RecordSpec<ExportImageData>& record_spec();
    static Result<ExportImageData> deserialize(json::Node n) { return record_spec().read(n); }
};

}  // namespace vel::scene
