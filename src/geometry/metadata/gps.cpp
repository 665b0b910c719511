/*
 * Picks one latitude and longitude from up to three copies of a photo's position. Usable XMP
 * copies go into a candidate list first, drone before xmp_exif, and that order decides both which
 * one is tried first and which conflict is reported. Every chosen position passes through one
 * lambda, which measures it against the candidates.
 */
#include "geometry/metadata/gps.h"

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace vel::metadata {
namespace {

constexpr double kConfirmKm = 0.05;
constexpr double kConflictKm = 1.0;

double value_of(const GpsCoordinate& c) { return c.magnitude * c.sign.value_or(1); }

bool both_signed(const GpsCopy& c) { return c.lat.sign && c.lon.sign; }
bool near_origin(const GpsCopy& c) { return c.lat.magnitude < 1 && c.lon.magnitude < 1; }
// Within one degree of 0,0 a missing sign is accepted, and value_of then counts it as positive.
bool usable(const GpsCopy& c) { return both_signed(c) || near_origin(c); }

struct Candidate {
    const char* name;
    double lat;
    double lon;
};

}  // namespace

double haversine_km(double lat1, double lon1, double lat2, double lon2) {
    const double rad = std::numbers::pi / 180.0;
    const double p1 = lat1 * rad, p2 = lat2 * rad;
    const double dp = (lat2 - lat1) * rad, dl = (lon2 - lon1) * rad;
    const double sp = std::sin(dp / 2), sl = std::sin(dl / 2);
    const double a = sp * sp + std::cos(p1) * std::cos(p2) * sl * sl;
    // The factor is the diameter, as atan2 yields half the central angle: one degree of latitude
    // gives 0.008727 * 12742, about 111.2 km.
    return 12742.0 * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

GpsResolution resolve_gps(const std::optional<GpsCopy>& exif, const std::optional<GpsCopy>& drone,
                          const std::optional<GpsCopy>& xmp_exif) {
    std::vector<Candidate> candidates;
    if (drone && usable(*drone)) candidates.push_back({"drone-dji", value_of(drone->lat), value_of(drone->lon)});
    if (xmp_exif && usable(*xmp_exif))
        candidates.push_back({"xmp-exif", value_of(xmp_exif->lat), value_of(xmp_exif->lon)});

    GpsResolution r;
    auto choose = [&](const char* source, double lat, double lon) {
        r.lat = lat;
        r.lon = lon;
        r.source = source;
        r.gps_unsigned = false;
        for (const auto& c : candidates) {
            // Needs r.source set above, or the chosen copy would be compared with itself.
            if (c.name == r.source) continue;
            if (haversine_km(lat, lon, c.lat, c.lon) > kConflictKm) {
                r.conflict = true;
                r.conflict_with = c.name;
                break;
            }
        }
    };

    if (!exif) {
        if (!candidates.empty()) {
            choose(candidates.front().name, candidates.front().lat, candidates.front().lon);
        } else {
            r.gps_unsigned = xmp_exif.has_value();
        }
        return r;
    }
    if (usable(*exif)) {
        choose("exif", value_of(exif->lat), value_of(exif->lon));
        return r;
    }
    // Unsigned EXIF: borrow each missing hemisphere from a copy that agrees.
    for (const auto& c : candidates) {
        // A sign EXIF does have is kept, so a candidate in the opposite hemisphere fails the
        // distance test. Unsigned 48.2 beside a candidate at -48.2 becomes -48.2.
        const double lat = exif->lat.sign ? value_of(exif->lat)
                                          : exif->lat.magnitude * (c.lat < 0 ? -1 : 1);
        const double lon = exif->lon.sign ? value_of(exif->lon)
                                          : exif->lon.magnitude * (c.lon < 0 ? -1 : 1);
        if (haversine_km(lat, lon, c.lat, c.lon) <= kConfirmKm) {
            choose("exif", lat, lon);
            return r;
        }
    }
    r.gps_unsigned = true;
    return r;
}

}  // namespace vel::metadata
