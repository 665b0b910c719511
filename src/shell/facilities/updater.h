// The updater: reads the release manifest, downloads the package for this
// platform, verifies its minisign signature and replaces the installed
// executable atomically. Nothing is written before the signature holds.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "json/document.h"

namespace vel::shell::facilities {

inline constexpr std::string_view kUpdatePlatform = "linux-x86_64";

struct UpdateOffer {
    std::string version;
    std::string notes;
    std::string date;
    std::string url;
    std::string signature;  // the .minisig file's text
};

// The manifest's offer for this platform; nothing when it is not newer than
// `current`. Malformed manifests are errors.
Result<std::optional<UpdateOffer>> read_manifest(std::string_view text, std::string_view current);

// Version order: numeric dot-separated parts (a leading "v" is ignored, a
// missing part counts 0); a pre-release ("-...") comes before its release.
bool version_newer(std::string_view candidate, std::string_view current);

// Writes `bytes` next to `target` and renames it over `target` (mode 0755).
Result<void> replace_executable(const std::filesystem::path& target, std::string_view bytes);

}  // namespace vel::shell::facilities
