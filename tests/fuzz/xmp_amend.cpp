// Amending a source's XMP packet with the export's crop and rating. The
// first byte picks the crop, the rest is the whole XMP APP1 payload.
#include <vector>

#include "fuzz_target.h"
#include "metadata/xmp_amend.h"

VEL_FUZZ_TARGET(xmp_amend) {
    if (size < 1) return 0;
    vel::scene::ExportCrop crop;
    crop.cx = 400, crop.cy = 300, crop.w = 640, crop.h = 480, crop.angle_deg = (data[0] & 1) ? 12.5 : 0;
    crop.coords_only = (data[0] & 2) != 0;
    const std::vector<std::uint8_t> xmp(data + 1, data + size);
    (void)vel::metadata::amend_xmp_with_crop(xmp, crop, 800, 600);
    (void)vel::metadata::amend_xmp_with_rating(xmp, static_cast<std::uint8_t>(data[0] % 6));
    return 0;
}
