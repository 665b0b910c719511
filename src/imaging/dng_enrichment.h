// The DNG's camera metadata carried into a JPEG made from it.
#pragma once

#include <cstdint>
#include <vector>

namespace vel::imaging {

struct EnrichedJpeg {
    std::vector<std::uint8_t> jpeg;
    bool exif_added = false;
    bool xmp_added = false;
};

EnrichedJpeg enrich_for_cache(std::vector<std::uint8_t> dng, std::vector<std::uint8_t> jpeg);

}  // namespace vel::imaging
