// GPS positions from the several places a drone photo stores them, and the
// choice between them.
#pragma once

#include <optional>
#include <string>

namespace vel::metadata {

// One coordinate as a source reports it: a magnitude in degrees and, when
// the source names the hemisphere, its sign.
struct GpsCoordinate {
    double magnitude = 0;
    std::optional<int> sign;  // +1 north/east, -1 south/west
    bool operator==(const GpsCoordinate&) const = default;
};

// One source's position before resolution.
struct GpsCopy {
    GpsCoordinate lat;
    GpsCoordinate lon;
};

struct GpsResolution {
    std::optional<double> lat;
    std::optional<double> lon;
    std::optional<std::string> source;  // "exif", "drone-dji" or "xmp-exif"
    bool gps_unsigned = false;          // positions exist but no hemisphere is known
    bool conflict = false;              // another source lies over 1 km away
    std::optional<std::string> conflict_with;
};

// Great-circle distance in km on a sphere of diameter 12742 km.
double haversine_km(double lat1, double lon1, double lat2, double lon2);

// Chooses the position: signed EXIF first; unsigned EXIF only when the drone
// copy or the XMP EXIF copy (in that order) confirms it within 50 m, lending
// it their hemispheres; else the first usable XMP copy. Then flags the first
// other usable copy more than 1 km from the choice.
GpsResolution resolve_gps(const std::optional<GpsCopy>& exif, const std::optional<GpsCopy>& drone,
                          const std::optional<GpsCopy>& xmp_exif);

}  // namespace vel::metadata
