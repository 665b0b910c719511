// A source JPEG's metadata carried into an export: extraction from hostile
// bytes, then putting those blocks into the same bytes as the fresh JPEG.
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "metadata/jpeg_with_metadata.h"
#include "metadata/preserved_metadata.h"

VEL_FUZZ_TARGET(jpeg_metadata) {
    const std::vector<std::uint8_t> jpeg(data, data + size);
    const auto meta = vel::metadata::extract_metadata(jpeg);
    std::vector<std::string> warnings;
    (void)vel::metadata::jpeg_with_metadata(jpeg, meta, warnings);
    (void)vel::metadata::inject_metadata(jpeg, meta);
    return 0;
}
