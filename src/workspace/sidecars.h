// The per-photo sidecar files "{photo}.velmor": stored, loaded, deleted and
// found as opaque UTF-8 text beside the photos.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "workspace/dir_listing.h"

namespace vel::workspace {

inline constexpr std::string_view kSidecarSuffix = ".velmor";
// A sidecar is a small JSON document; anything far larger is not one of ours.
inline constexpr size_t kMaxSidecarBytes = 64u << 20;

inline std::string sidecar_path(const std::string& photo) { return photo + std::string(kSidecarSuffix); }

Result<void> save_sidecar(const std::string& photo, const std::string& text);
// Nothing when the photo has no sidecar.
Result<std::optional<std::string>> load_sidecar(const std::string& photo);
Result<void> delete_sidecar(const std::string& photo);
// Photos of the folder that have a sidecar, in listing order; with `photos`,
// unreadable entries are tolerated and those photos are tested one by one.
Result<std::vector<std::string>> scan_sidecars(const std::string& folder,
                                               const std::optional<std::vector<std::string>>& photos,
                                               const Lister& lister = list_dir);

// Reads a whole regular file as UTF-8 text of at most `max_bytes`.
std::variant<std::string, IoError> read_text_file(const std::string& path, size_t max_bytes);

}  // namespace vel::workspace
