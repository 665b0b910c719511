// read_exif: one photo file to the ExifData record the interface shows and
// sends back as camera parameters.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "commands/dispatch.h"
#include "geometry/metadata/exif_block.h"
#include "geometry/metadata/gps.h"
#include "json/document.h"

namespace vel::metadata {

// An earlier crop of this application, read back from an exported JPEG, in
// the units of the uncropped image (orig_w x orig_h).
struct SourceCrop {
    double cx = 0, cy = 0, w = 0, h = 0, angle_deg = 0, orig_w = 0, orig_h = 0;
};

struct ExifData {
    std::optional<std::string> camera_model;
    std::optional<double> focal_length;
    std::optional<std::uint32_t> image_width;
    std::optional<std::uint32_t> image_height;
    std::optional<double> lat;
    std::optional<double> lon;
    std::optional<double> altitude_absolute;
    std::optional<double> altitude_relative;
    std::optional<double> gimbal_yaw;
    std::optional<double> gimbal_pitch;
    std::optional<double> gimbal_roll;
    std::optional<double> flight_yaw;
    std::optional<double> flight_pitch;
    std::optional<double> flight_roll;
    std::optional<double> crop_left;
    std::optional<double> crop_top;
    std::optional<double> crop_right;
    std::optional<double> crop_bottom;
    std::optional<double> crop_angle;
    bool has_crop = false;
    std::optional<SourceCrop> source_crop;
    std::optional<std::string> date_time_original;
    std::optional<std::uint64_t> file_size;
    std::optional<std::uint8_t> xmp_rating;
    std::optional<std::string> gps_source;
    bool gps_unsigned = false;
    bool gps_conflict = false;
    std::optional<std::string> gps_conflict_with;
    // IFD0 Make: shown before a model text that does not contain it.
    std::optional<std::string> camera_make;
    // The picture the file holds, as opposed to the declared size above (the
    // coordinate space of places and crops): its pixel size (a JPEG's frame,
    // a DNG's default crop) and, for a DNG whose default crop is smaller than
    // its full size, where that picture lies in the full size. Placement
    // reads the crop; output sizes read the pixel size.
    std::optional<std::uint32_t> picture_width;
    std::optional<std::uint32_t> picture_height;
    std::optional<SourceCrop> picture_crop;
};

// Nothing when the file cannot be read or carries no readable EXIF block;
// otherwise a record, with only the fields its sources yield. Reads the file
// once; a DNG's pixel size comes from its structure walk.
std::optional<ExifData> read_exif(const std::string& path);

// The same over bytes already in memory (`path` decides the DNG rule,
// `file_size` is what the file system reported).
std::optional<ExifData> read_exif_bytes(std::span<const std::uint8_t> file, const std::string& path,
                                        std::optional<std::uint64_t> file_size);

// An EXIF GPS coordinate: three RATIONAL components (deg, min, sec) of
// `value_tag`, the hemisphere from the text of `ref_tag`.
std::optional<GpsCoordinate> exif_gps_coordinate(const ExifBlock& exif, std::uint16_t value_tag,
                                                 std::uint16_t ref_tag, char negative,
                                                 char positive);

// All 28 keys in their fixed order; absent and non-finite values are null.
json::Ordered to_json(const ExifData& d);

// The read_exif command: argument "path"; the record or null.
Result<json::Ordered> cmd_read_exif(const commands::Args& a);

}  // namespace vel::metadata
