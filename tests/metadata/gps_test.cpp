// Choosing a photo's position among its EXIF GPS, the drone's own copy and
// the XMP EXIF copy.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/metadata/gps.h"

namespace {

namespace md = vel::metadata;
using Copy = std::optional<md::GpsCopy>;

// The sign comes from v itself and zero counts as positive: s(-33.5) gives magnitude 33.5 with
// sign -1.
md::GpsCoordinate s(double v) { return {std::fabs(v), v < 0 ? -1 : 1}; }  // signed
// v goes in as the magnitude unchanged, so callers must pass a value that is not negative.
md::GpsCoordinate u(double v) { return {v, std::nullopt}; }               // no hemisphere
md::GpsCopy at(double lat, double lon) { return {s(lat), s(lon)}; }

// A point `north_m` / `east_m` metres from (lat, lon).
md::GpsCopy moved(double lat, double lon, double north_m, double east_m) {
    // Half the circumference divided by 180 degrees, about 111195 m per degree, on the same sphere
    // that the Haversine test checks.
    const double m_per_deg = 12742000.0 * M_PI / 360.0;
    // Meridians close in towards the poles, so the same metres east span more degrees there. At
    // latitude 33.86 the cosine is about 0.83 and a degree of longitude is about 92 km. Without
    // the division, the offsets 18 and 24 would not end up 30 m away.
    return at(lat + north_m / m_per_deg, lon + east_m / (m_per_deg * std::cos(lat * M_PI / 180)));
}

TEST(ResolveGps, Haversine) {
    // One degree of latitude on the 12742 km sphere.
    EXPECT_NEAR(md::haversine_km(10, 20, 11, 20), 12742 * M_PI / 360, 1e-9);
    // Identical points must give exactly zero, hence no tolerance.
    EXPECT_EQ(md::haversine_km(47, 8, 47, 8), 0);
}

// The distances bracket the limits from both sides: an unsigned EXIF position is confirmed by a
// copy at 30 m but not at 80 m, and signed copies agree at 900 m but conflict at 2 km. A change to
// either limit that stays inside its bracket goes unnoticed here.
TEST(ResolveGps, Cases) {
    const double lat = 33.8567844, lon = 70.64827;  // magnitudes
    struct Case {
        const char* name;
        Copy exif, drone, xmp;
        // Both are set or both are empty in each case; the loop relies on this when it tests only
        // lat before reading lon.
        std::optional<double> lat, lon;
        const char* source;
        bool unsigned_;
        const char* conflict_with;
    } cases[] = {
        {"signed EXIF: S and E", md::GpsCopy{s(-lat), s(lon)}, {}, {}, -lat, lon, "exif", false, nullptr},
        {"unsigned EXIF takes the signs of a drone copy 30 m away",
         md::GpsCopy{u(lat), u(lon)}, moved(-lat, -lon, 18, 24), {}, -lat, -lon, "exif", false, nullptr},
        {"unsigned EXIF with the drone copy 80 m away is dropped",
         md::GpsCopy{u(lat), u(lon)}, moved(-lat, -lon, 48, 64), {}, {}, {}, nullptr, true, nullptr},
        {"the XMP EXIF copy confirms when the drone copy is far",
         md::GpsCopy{u(lat), u(lon)}, moved(-lat, -lon, 3000, 0), moved(-lat, -lon, 10, 0),
         -lat, -lon, "exif", false, "drone-dji"},
        {"only the unsigned coordinate borrows a sign",
         md::GpsCopy{u(lat), s(lon)}, moved(-lat, -lon, 5, 5), {}, {}, {}, nullptr, true, nullptr},
        {"only the unsigned coordinate borrows a sign (agreeing)",
         md::GpsCopy{u(lat), s(-lon)}, moved(-lat, -lon, 5, 5), {}, -lat, -lon, "exif", false, nullptr},
        {"unsigned EXIF near (0,0) is taken as it is",
         md::GpsCopy{u(0.5), u(0.25)}, {}, {}, 0.5, 0.25, "exif", false, nullptr},
        {"signed EXIF and a drone copy 2 km away conflict",
         md::GpsCopy{s(47.0), s(8.0)}, moved(47, 8, 2000, 0), {}, 47.0, 8.0, "exif", false, "drone-dji"},
        {"no EXIF: drone first, the XMP copy 2 km away conflicts",
         {}, at(47, 8), moved(47, 8, 2000, 0), 47.0, 8.0, "drone-dji", false, "xmp-exif"},
        {"no EXIF: copies 900 m apart agree",
         {}, at(47, 8), moved(47, 8, 900, 0), 47.0, 8.0, "drone-dji", false, nullptr},
        {"no EXIF: signed XMP copy", {}, {}, at(47.5, 8.25), 47.5, 8.25, "xmp-exif", false, nullptr},
        {"no EXIF: unsigned XMP copy gives nothing",
         {}, {}, md::GpsCopy{u(47.5), u(8.25)}, {}, {}, nullptr, true, nullptr},
        {"no EXIF: unsigned XMP copy near (0,0) is used",
         {}, {}, md::GpsCopy{u(0.5), u(0.5)}, 0.5, 0.5, "xmp-exif", false, nullptr},
        {"nothing at all", {}, {}, {}, {}, {}, nullptr, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = md::resolve_gps(c.exif, c.drone, c.xmp);
        // Fatal, because the lines below dereference the result. A failure here also ends the
        // loop, so later cases do not run.
        ASSERT_EQ(r.lat.has_value(), c.lat.has_value());
        if (c.lat) {
            EXPECT_NEAR(*r.lat, *c.lat, 1e-12);
            EXPECT_NEAR(*r.lon, *c.lon, 1e-12);
        }
        // A null source means that no source is expected. It has to become nullopt first, since a
        // std::string must not be built from a null pointer.
        EXPECT_EQ(r.source, c.source ? std::optional<std::string>(c.source) : std::nullopt);
        EXPECT_EQ(r.gps_unsigned, c.unsigned_);
        EXPECT_EQ(r.conflict, c.conflict_with != nullptr);
        EXPECT_EQ(r.conflict_with,
                  c.conflict_with ? std::optional<std::string>(c.conflict_with) : std::nullopt);
    }
}

}  // namespace
