// The DNG structure walk: embedded previews, sensor size, picture area, raw
// data extent and JPEG frame size.
#include <span>

#include "dng_walk/dng_walk.h"
#include "fuzz_target.h"

VEL_FUZZ_TARGET(dng_walk) {
    const std::span<const std::uint8_t> file(data, size);
    (void)vel::dng::dng_embedded_jpeg(file, false);
    (void)vel::dng::dng_embedded_jpeg(file, true);
    (void)vel::dng::dng_full_dimensions(file);
    (void)vel::dng::dng_picture_area(file);
    (void)vel::dng::dng_raw_data_outside(file);
    (void)vel::dng::get_jpeg_dimensions(file);
    (void)vel::dng::dng_walk_visits(file);
    return 0;
}
