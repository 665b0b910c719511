#include "imaging/dng_enrichment.h"

namespace vel::imaging {

// Pending the metadata writer: the JPEG is stored as it is.
EnrichedJpeg enrich_for_cache(std::span<const std::uint8_t>, std::vector<std::uint8_t> jpeg) {
    return {std::move(jpeg), false, false};
}

}  // namespace vel::imaging
