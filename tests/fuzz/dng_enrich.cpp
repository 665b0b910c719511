// A DNG's camera metadata carried into a JPEG made from it: the input is the
// DNG, the JPEG a fixed minimal one.
#include <vector>

#include "fuzz_target.h"
#include "metadata/dng_enrich.h"

VEL_FUZZ_TARGET(dng_enrich) {
    static const std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xD9};
    const std::vector<std::uint8_t> dng(data, data + size);
    (void)vel::metadata::read_carried_exif(dng);
    (void)vel::metadata::enrich_dng_temp_jpeg(dng, jpeg);
    return 0;
}
