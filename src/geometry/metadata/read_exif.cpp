#include "geometry/metadata/read_exif.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "common/diagnostics.h"
#include "common/numeric.h"
#include "dng_walk/dng_walk.h"
#include "geometry/metadata/file_bytes.h"
#include "geometry/metadata/xmp_search.h"
#include "workspace/dir_listing.h"

namespace vel::metadata {
namespace {

constexpr std::uint16_t kImageWidth = 0x0100;
constexpr std::uint16_t kImageLength = 0x0101;
constexpr std::uint16_t kModel = 0x0110;
constexpr std::uint16_t kMake = 0x010F;
constexpr std::uint16_t kOrientation = 0x0112;
constexpr std::uint16_t kDateTimeOriginal = 0x9003;
constexpr std::uint16_t kFocalLength = 0x920A;
constexpr std::uint16_t kPixelXDimension = 0xA002;
constexpr std::uint16_t kPixelYDimension = 0xA003;
constexpr std::uint16_t kGpsLatitudeRef = 1;
constexpr std::uint16_t kGpsLatitude = 2;
constexpr std::uint16_t kGpsLongitudeRef = 3;
constexpr std::uint16_t kGpsLongitude = 4;
constexpr std::uint16_t kGpsAltitude = 6;

constexpr std::string_view kHasCrop = "crs:HasCrop";
constexpr std::string_view kRating = "xmp:Rating";
constexpr std::string_view kGimbalYaw = "drone-dji:GimbalYawDegree";
constexpr std::string_view kGimbalPitch = "drone-dji:GimbalPitchDegree";
constexpr std::string_view kGimbalRoll = "drone-dji:GimbalRollDegree";
constexpr std::string_view kFlightYaw = "drone-dji:FlightYawDegree";
constexpr std::string_view kFlightPitch = "drone-dji:FlightPitchDegree";
constexpr std::string_view kFlightRoll = "drone-dji:FlightRollDegree";
constexpr std::string_view kRelativeAltitude = "drone-dji:RelativeAltitude";
constexpr std::string_view kCropLeft = "crs:CropLeft";
constexpr std::string_view kCropTop = "crs:CropTop";
constexpr std::string_view kCropRight = "crs:CropRight";
constexpr std::string_view kCropBottom = "crs:CropBottom";
constexpr std::string_view kCropAngle = "crs:CropAngle";
constexpr std::string_view kOwnCrop[7] = {
    "velmorant:CropCX", "velmorant:CropCY", "velmorant:CropW", "velmorant:CropH",
    "velmorant:CropAngleDeg", "velmorant:OriginalWidth", "velmorant:OriginalHeight"};
constexpr std::string_view kAbsoluteAltitude = "drone-dji:AbsoluteAltitude";
constexpr std::string_view kDroneLat = "drone-dji:GpsLatitude";
constexpr std::string_view kDroneLon = "drone-dji:GpsLongitude";
// Some drone models write the longitude under this spelling.
constexpr std::string_view kDroneLonMisspelt = "drone-dji:GpsLongtitude";
constexpr std::string_view kXmpLat = "exif:GPSLatitude";
constexpr std::string_view kXmpLon = "exif:GPSLongitude";

constexpr std::string_view kAllKeys[] = {
    kHasCrop, kRating, kGimbalYaw, kGimbalPitch, kGimbalRoll, kFlightYaw, kFlightPitch,
    kFlightRoll, kRelativeAltitude, kCropLeft, kCropTop, kCropRight, kCropBottom, kCropAngle,
    kOwnCrop[0], kOwnCrop[1], kOwnCrop[2], kOwnCrop[3], kOwnCrop[4], kOwnCrop[5], kOwnCrop[6],
    kAbsoluteAltitude, kDroneLat, kDroneLon, kDroneLonMisspelt, kXmpLat, kXmpLon};

std::string strip_quotes(std::string s) {
    const auto b = s.find_first_not_of('"');
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of('"');
    return s.substr(b, e - b + 1);
}

bool ends_with_dng(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    for (auto& c : tail) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return tail == ".dng";
}

bool crop_is_valid(const SourceCrop& c) {
    for (double v : {c.cx, c.cy, c.w, c.h, c.angle_deg, c.orig_w, c.orig_h})
        if (!std::isfinite(v)) return false;
    return c.w >= 16 && c.w <= c.orig_w && c.h >= 16 && c.h <= c.orig_h &&
           std::fabs(c.angle_deg) <= 45 && c.cx >= 0 && c.cx <= c.orig_w && c.cy >= 0 &&
           c.cy <= c.orig_h;
}

// Width or height from a tag holding at least one SHORT or LONG. A declared
// 0 says nothing about the picture: it counts as absent.
std::optional<std::uint32_t> size_tag(const ExifBlock& exif, ExifDir dir, std::uint16_t tag) {
    const auto* e = exif.find(dir, tag);
    if (!e || (e->type != tiff::kShort && e->type != tiff::kLong)) return std::nullopt;
    auto v = exif.reader().unsigned_at(*e, 0);
    if (v == 0u) return std::nullopt;
    return v;
}

// Orientation 5 to 8 turns the picture by a quarter: its displayed width is
// the stored height.
bool turns_quarter(const ExifBlock& exif) {
    const auto* e = exif.find(ExifDir::Primary, kOrientation);
    if (!e) return false;
    const auto v = exif.reader().unsigned_at(*e, 0);
    return v && *v >= 5 && *v <= 8;
}

// The finished picture of a DNG inside its full size, as an own crop would
// describe it; nothing when the picture is the whole image.
std::optional<SourceCrop> dng_picture_crop(std::span<const std::uint8_t> file, const tiff::LazyBytes* lazy) {
    auto area = dng::dng_picture_area(file, lazy);
    if (!area) return std::nullopt;
    const auto& p = area->picture;
    if (p == dng::PixelRect{0, 0, area->full.width, area->full.height}) return std::nullopt;
    SourceCrop c{p.x + p.width / 2.0, p.y + p.height / 2.0, double(p.width), double(p.height), 0,
                 double(area->full.width), double(area->full.height)};
    if (!crop_is_valid(c)) return std::nullopt;
    return c;
}

json::Ordered crop_json(const std::optional<SourceCrop>& crop) {
    if (!crop) return nullptr;
    const auto& c = *crop;
    json::Ordered o = json::Ordered::object();
    o["cx"] = c.cx;
    o["cy"] = c.cy;
    o["w"] = c.w;
    o["h"] = c.h;
    o["angle_deg"] = c.angle_deg;
    o["orig_w"] = c.orig_w;
    o["orig_h"] = c.orig_h;
    return o;
}

json::Ordered number(const std::optional<double>& v) {
    if (!v || !std::isfinite(*v)) return nullptr;
    return *v;
}

template <class T>
json::Ordered maybe(const std::optional<T>& v) {
    if (!v) return nullptr;
    return *v;
}

// Where the bytes come from: all in memory, or a file read lazily (then
// `file` spans the whole file but holds only what `lazy` has brought in).
struct Source {
    std::span<const std::uint8_t> file;
    const LazyFile* lazy = nullptr;
};

struct Window {
    std::uint64_t lo, hi;
};

// Windows of the file around the colons the keys hang on, `front` bytes
// before the first and `back` after the last of each group.
std::vector<Window> windows_around(const std::vector<std::uint64_t>& colons, std::uint64_t size,
                                   std::uint64_t front, std::uint64_t back) {
    std::vector<Window> out;
    for (std::uint64_t c : colons) {
        const Window w{c > front ? c - front : 0, std::min(size, c + back)};
        if (!out.empty() && w.lo <= out.back().hi) out.back().hi = std::max(out.back().hi, w.hi);
        else out.push_back(w);
    }
    return out;
}

// The XMP search over the whole file. A lazily read file is streamed once
// through a small buffer to find where keys can match; only windows around
// those places are read in and searched, and the whole text only when a
// window proves too small. Nothing when the file cannot be read.
std::optional<XmpSearch> search_xmp(const Source& src) {
    const std::string_view whole(reinterpret_cast<const char*>(src.file.data()), src.file.size());
    if (!src.lazy) return XmpSearch(whole, kAllKeys);
    const LazyFile& lazy = *src.lazy;
    const XmpKeyScan scan(kAllKeys);
    std::vector<std::uint64_t> colons;
    // Past this many places, windows would not save much: search it whole.
    constexpr std::size_t kMaxColons = 1 << 16;
    bool too_many = false;
    const bool read = lazy.stream(scan.lookahead(), [&](std::span<const std::uint8_t> piece,
                                                        std::uint64_t base, std::size_t limit) {
        if (too_many) return;
        scan.scan({reinterpret_cast<const char*>(piece.data()), piece.size()}, limit, base, colons);
        if (colons.size() > kMaxColons) too_many = true;
    });
    if (!read) return std::nullopt;
    const std::uint64_t size = src.file.size();
    constexpr std::uint64_t kMargins[][2] = {{4 << 10, 64 << 10}, {64 << 10, 1 << 20}};
    for (const auto& m : kMargins) {
        if (too_many || !scan.usable()) break;
        const auto windows = windows_around(colons, size, m[0], m[1]);
        std::uint64_t total = 0;
        for (const auto& w : windows) total += w.hi - w.lo;
        if (total > size / 2) break;
        std::optional<XmpSearch> found;
        bool complete = true;
        for (const auto& w : windows) {
            lazy.ensure_range(w.lo, w.hi - w.lo);
            XmpSearch s(whole.substr(w.lo, w.hi - w.lo), kAllKeys, w.lo > 0, w.hi < size);
            if (!s.complete()) {
                complete = false;
                break;
            }
            if (found) found->fill_missing_from(s);
            else found = std::move(s);
        }
        if (!complete) continue;
        if (!found) found.emplace(std::string_view(), kAllKeys);
        return found;
    }
    lazy.ensure_range(0, size);
    return XmpSearch(whole, kAllKeys);
}

std::optional<ExifData> read_exif_from(const Source& src, const std::string& path,
                                       std::optional<std::uint64_t> file_size);

}  // namespace

std::optional<GpsCoordinate> exif_gps_coordinate(const ExifBlock& exif, std::uint16_t value_tag,
                                                 std::uint16_t ref_tag, char negative,
                                                 char positive) {
    const auto* e = exif.find(ExifDir::Gps, value_tag);
    if (!e || e->type != tiff::kRational || e->count < 3) return std::nullopt;
    double part[3];
    for (std::uint32_t i = 0; i < 3; ++i) {
        auto r = exif.reader().rational_at(*e, i);
        if (!r) return std::nullopt;
        part[i] = double(r->num) / double(r->den);
    }
    const double magnitude = part[2] / 3600 + (part[0] + part[1] / 60);
    if (!std::isfinite(magnitude)) return std::nullopt;
    GpsCoordinate c{magnitude, std::nullopt};
    if (magnitude == 0) {
        c.sign = 1;
    } else if (const auto* ref = exif.find(ExifDir::Gps, ref_tag)) {
        const std::string text = exif.text(*ref);
        if (text.find(negative) != std::string::npos) c.sign = -1;
        else if (text.find(positive) != std::string::npos) c.sign = 1;
    }
    return c;
}

std::optional<ExifData> read_exif_bytes(std::span<const std::uint8_t> file, const std::string& path,
                                        std::optional<std::uint64_t> file_size) {
    return read_exif_from(Source{file, nullptr}, path, file_size);
}

namespace {

std::optional<ExifData> read_exif_from(const Source& src, const std::string& path,
                                       std::optional<std::uint64_t> file_size) {
    const auto file = src.file;
    auto exif = ExifBlock::from_file(file, src.lazy);
    if (!exif || (src.lazy && src.lazy->failed())) return std::nullopt;
    ExifData d;

    // XMP: a text search over the whole file, every key in one pass.
    const auto found = search_xmp(src);
    if (!found || (src.lazy && src.lazy->failed())) return std::nullopt;
    const XmpSearch& xmp = *found;
    d.has_crop = xmp.is_true(kHasCrop);
    if (auto r = xmp.value(kRating))
        d.xmp_rating = std::min<std::uint8_t>(saturating_round<std::uint8_t>(*r), 5);
    d.gimbal_yaw = xmp.value(kGimbalYaw);
    d.gimbal_pitch = xmp.value(kGimbalPitch);
    d.gimbal_roll = xmp.value(kGimbalRoll);
    d.flight_yaw = xmp.value(kFlightYaw);
    d.flight_pitch = xmp.value(kFlightPitch);
    d.flight_roll = xmp.value(kFlightRoll);
    d.altitude_relative = xmp.value(kRelativeAltitude);
    if (d.has_crop) {
        d.crop_left = xmp.value(kCropLeft);
        d.crop_top = xmp.value(kCropTop);
        d.crop_right = xmp.value(kCropRight);
        d.crop_bottom = xmp.value(kCropBottom);
        d.crop_angle = xmp.value(kCropAngle);
    }
    std::optional<SourceCrop> own;
    {
        double v[7];
        bool complete = true;
        for (int i = 0; i < 7 && complete; ++i) {
            auto x = xmp.value(kOwnCrop[i]);
            if (!x) complete = false;
            else v[i] = *x;
        }
        if (complete) {
            SourceCrop c{v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
            if (crop_is_valid(c)) own = c;
        }
    }
    const auto xmp_absolute_altitude = xmp.value(kAbsoluteAltitude);
    const auto drone_lat = xmp.value(kDroneLat);
    auto drone_lon = xmp.value(kDroneLon);
    if (!drone_lon) drone_lon = xmp.value(kDroneLonMisspelt);
    std::optional<GpsCopy> drone;
    if (drone_lat && drone_lon && std::isfinite(*drone_lat) && std::fabs(*drone_lat) <= 90 &&
        std::isfinite(*drone_lon) && std::fabs(*drone_lon) <= 180) {
        drone = GpsCopy{{std::fabs(*drone_lat), *drone_lat < 0 ? -1 : 1},
                        {std::fabs(*drone_lon), *drone_lon < 0 ? -1 : 1}};
    }
    std::optional<GpsCopy> xmp_exif;
    {
        auto lat = xmp.coordinate(kXmpLat, 'S', 90, 'N');
        auto lon = xmp.coordinate(kXmpLon, 'W', 180, 'E');
        if (lat && lon) xmp_exif = GpsCopy{*lat, *lon};
    }

    d.file_size = file_size;

    if (const auto* e = exif->find(ExifDir::Exif, kDateTimeOriginal)) {
        std::string s = strip_quotes(exif->text(*e, true));
        if (!s.empty()) d.date_time_original = std::move(s);
    }
    if (const auto* e = exif->find(ExifDir::Primary, kModel)) d.camera_model = strip_quotes(exif->text(*e));
    // The maker, for a model text that does not name it ("2" beside "Acme").
    if (const auto* e = exif->find(ExifDir::Primary, kMake)) d.camera_make = strip_quotes(exif->text(*e));
    if (const auto* e = exif->find(ExifDir::Exif, kFocalLength)) {
        if (auto r = exif->reader().rational_at(*e, 0); r && r->den != 0) {
            const double f = double(r->num) / double(r->den);
            if (f > 0) d.focal_length = f;
        }
    }

    // Pixel size.
    std::optional<SourceCrop> dng_picture;
    if (ends_with_dng(path)) {
        // The EXIF size tags of a DNG describe its preview, never the sensor.
        if (auto full = dng::dng_full_dimensions(file, src.lazy)) {
            d.image_width = full->width;
            d.image_height = full->height;
            diag("DNG", "read_exif: using full dims {}\u00D7{} from TIFF walk", full->width, full->height);
            // The developed picture is the default crop of that size.
            dng_picture = dng_picture_crop(file, src.lazy);
            d.picture_width = dng_picture ? saturating_round<std::uint32_t>(dng_picture->w) : full->width;
            d.picture_height = dng_picture ? saturating_round<std::uint32_t>(dng_picture->h) : full->height;
        }
    } else {
        d.image_width = size_tag(*exif, ExifDir::Exif, kPixelXDimension);
        if (!d.image_width) d.image_width = size_tag(*exif, ExifDir::Primary, kImageWidth);
        d.image_height = size_tag(*exif, ExifDir::Exif, kPixelYDimension);
        if (!d.image_height) d.image_height = size_tag(*exif, ExifDir::Primary, kImageLength);
        const bool complete = d.image_width && d.image_height;
        // Some cameras declare the size of the picture as shown, turned by a
        // quarter, while the frame holds it unturned; unless the Orientation
        // tag turns it, the frame's size is the one the pixels have.
        const bool may_be_turned = complete && *d.image_width != *d.image_height && !turns_quarter(*exif);
        // The frame is read in any case: a resized copy that kept its EXIF
        // declares a size its pixels no longer have.
        if (auto jd = dng::get_jpeg_dimensions(file, src.lazy)) {
            d.picture_width = jd->width;
            d.picture_height = jd->height;
            if (!d.image_width) d.image_width = jd->width;
            if (!d.image_height) d.image_height = jd->height;
            if (may_be_turned && jd->width == *d.image_height && jd->height == *d.image_width) {
                d.image_width = jd->width;
                d.image_height = jd->height;
            }
        }
    }

    std::optional<GpsCopy> exif_copy;
    {
        auto lat = exif_gps_coordinate(*exif, kGpsLatitude, kGpsLatitudeRef, 'S', 'N');
        auto lon = exif_gps_coordinate(*exif, kGpsLongitude, kGpsLongitudeRef, 'W', 'E');
        if (lat && lon) exif_copy = GpsCopy{*lat, *lon};
    }
    const GpsResolution gps = resolve_gps(exif_copy, drone, xmp_exif);
    d.lat = gps.lat;
    d.lon = gps.lon;
    d.gps_source = gps.source;
    d.gps_unsigned = gps.gps_unsigned;
    d.gps_conflict = gps.conflict;
    d.gps_conflict_with = gps.conflict_with;

    // GPSAltitudeRef is deliberately not applied.
    if (const auto* e = exif->find(ExifDir::Gps, kGpsAltitude); e && e->type == tiff::kRational) {
        if (auto r = exif->reader().rational_at(*e, 0)) d.altitude_absolute = double(r->num) / double(r->den);
    }
    if (!d.altitude_absolute) d.altitude_absolute = xmp_absolute_altitude;

    if (own) {
        d.source_crop = own;
        d.image_width = saturating_round<std::uint32_t>(own->orig_w);
        d.image_height = saturating_round<std::uint32_t>(own->orig_h);
        d.crop_left = d.crop_top = d.crop_right = d.crop_bottom = d.crop_angle = std::nullopt;
        d.has_crop = false;
    } else if (dng_picture) {
        // Positions stay in the full size's units (the camera model's); the
        // interface and the export place them on the developed picture
        // through this crop. It is not a source crop: the photo is no export.
        d.picture_crop = dng_picture;
    }
    // A read that failed or came up short: what was read cannot be trusted.
    if (src.lazy && src.lazy->failed()) return std::nullopt;
    return d;
}

}  // namespace

std::optional<ExifData> read_exif(const std::string& path) {
    // Only the structure the fields hang on is read in, plus one streamed
    // pass for the XMP search: a 60 MB raw file is never held whole.
    auto file = LazyFile::open(path);
    std::optional<std::uint64_t> size;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) size = static_cast<std::uint64_t>(st.st_size);
    if (file) return read_exif_from(Source{file->bytes(), &*file}, path, size);
    // No address range to spare (strict overcommit): the whole file, as read
    // once into memory.
    auto whole = read_file_bytes(path);
    if (!whole) return std::nullopt;
    return read_exif_bytes(whole->bytes(), path, size);
}

json::Ordered to_json(const ExifData& d) {
    json::Ordered o = json::Ordered::object();
    o["camera_model"] = maybe(d.camera_model);
    o["focal_length"] = number(d.focal_length);
    o["image_width"] = maybe(d.image_width);
    o["image_height"] = maybe(d.image_height);
    o["lat"] = number(d.lat);
    o["lon"] = number(d.lon);
    o["altitude_absolute"] = number(d.altitude_absolute);
    o["altitude_relative"] = number(d.altitude_relative);
    o["gimbal_yaw"] = number(d.gimbal_yaw);
    o["gimbal_pitch"] = number(d.gimbal_pitch);
    o["gimbal_roll"] = number(d.gimbal_roll);
    o["flight_yaw"] = number(d.flight_yaw);
    o["flight_pitch"] = number(d.flight_pitch);
    o["flight_roll"] = number(d.flight_roll);
    o["crop_left"] = number(d.crop_left);
    o["crop_top"] = number(d.crop_top);
    o["crop_right"] = number(d.crop_right);
    o["crop_bottom"] = number(d.crop_bottom);
    o["crop_angle"] = number(d.crop_angle);
    o["has_crop"] = d.has_crop;
    o["source_crop"] = crop_json(d.source_crop);
    o["date_time_original"] = maybe(d.date_time_original);
    o["file_size"] = maybe(d.file_size);
    o["xmp_rating"] = maybe(d.xmp_rating);
    o["gps_source"] = maybe(d.gps_source);
    o["gps_unsigned"] = d.gps_unsigned;
    o["gps_conflict"] = d.gps_conflict;
    o["gps_conflict_with"] = maybe(d.gps_conflict_with);
    o["camera_make"] = maybe(d.camera_make);
    // The picture's own geometry.
    o["picture_width"] = maybe(d.picture_width);
    o["picture_height"] = maybe(d.picture_height);
    o["picture_crop"] = crop_json(d.picture_crop);
    return o;
}

Result<json::Ordered> cmd_read_exif(const commands::Args& a) {
    VEL_TRY(auto path, a.text("path"));
    auto d = read_exif(workspace::real_bytes_of(path));
    if (!d) return json::Ordered(nullptr);
    return to_json(*d);
}

}  // namespace vel::metadata
