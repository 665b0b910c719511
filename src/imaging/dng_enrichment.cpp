/*
 * Hands both byte buffers to the metadata enricher and repackages its JPEG and added flags for the
 * caller.
 */
#include "imaging/dng_enrichment.h"

#include "metadata/dng_enrich.h"

namespace vel::imaging {

EnrichedJpeg enrich_for_cache(std::vector<std::uint8_t> dng, std::vector<std::uint8_t> jpeg) {
    auto r = metadata::enrich_dng_temp_jpeg(std::move(dng), std::move(jpeg));
    return {std::move(r.jpeg), r.exif_added, r.xmp_added};
}

}  // namespace vel::imaging
