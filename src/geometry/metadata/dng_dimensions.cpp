#include "geometry/metadata/dng_dimensions.h"

#include "geometry/metadata/file_bytes.h"

namespace vel::metadata {

std::optional<dng::Dimensions> get_dng_full_dimensions(const std::string& path) {
    auto file = read_file_bytes(path);
    if (!file) return std::nullopt;
    return dng::dng_full_dimensions(file->bytes());
}

}  // namespace vel::metadata
