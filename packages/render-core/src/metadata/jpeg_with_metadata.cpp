#include "metadata/jpeg_with_metadata.h"

#include <cstdio>

#include <fmt/format.h>

namespace vel::metadata {

Bytes jpeg_with_metadata(Bytes jpeg, const PreservedMetadata& meta, std::vector<std::string>& warnings) {
    if (meta.empty()) return jpeg;
    auto injected = inject_metadata(jpeg, meta);
    if (injected) return std::move(injected).value();
    // One write per line, so lines of concurrent exports don't mix.
    const std::string line = fmt::format("Warning: Could not preserve metadata: {}\n", injected.error());
    std::fwrite(line.data(), 1, line.size(), stderr);
    warnings.emplace_back(kWarningMetadataNotPreserved);
    return jpeg;
}

}  // namespace vel::metadata
