// Putting a source's metadata into a freshly encoded JPEG; never fails.
#pragma once

#include <string>
#include <vector>

#include "metadata/preserved_metadata.h"

namespace vel::metadata {

inline constexpr const char* kWarningMetadataNotPreserved = "metadata_not_preserved";

// The JPEG with the blocks put in. When they cannot be put in, the plain JPEG
// comes back, a warning line goes to stderr and the warning key is appended.
Bytes jpeg_with_metadata(Bytes jpeg, const PreservedMetadata& meta, std::vector<std::string>& warnings);

}  // namespace vel::metadata
