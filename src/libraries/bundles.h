// Library bundles: a zip archive with the interface's settings (library.json)
// and the logo and font manifests and files, written by an export and merged
// into the local library by an import.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commands/dispatch.h"
#include "libraries/asset_store.h"

namespace vel::libraries {

// Caps on what one bundle may make us read.
inline constexpr std::uint64_t kMaxBundleTotalBytes = 512ull << 20;

struct ExportSelection {
    // Nothing: every entry; a list (maybe empty): only those ids.
    std::optional<std::vector<std::string>> logo_ids;
    std::optional<std::vector<std::string>> font_ids;
};

// Writes the bundle to `path` through a temporary file beside it, renamed
// over the path once complete ("Create bundle: Not a regular file" for a FIFO
// or device there); on failure the path keeps what it held.
Result<void> write_library_bundle(const shell::AppHandle& app, const std::string& path, const std::string& library_json,
                                  const ExportSelection& selection);

struct LibraryBundleInfo {
    std::string library_json;
    std::uint64_t logo_count = 0;
    std::uint64_t font_count = 0;
};
Result<LibraryBundleInfo> read_library_bundle(const std::string& zip_path);

Result<void> import_library_assets(const shell::AppHandle& app, const std::string& zip_path, bool import_logos,
                                   bool import_fonts);

// A file name as the refusal message quotes it: in double quotes with
// backslash escapes for quotes, backslashes, control and invisible characters.
std::string quoted_literal(std::string_view text);

Result<json::Ordered> cmd_export_library(const commands::Args& a);
Result<json::Ordered> cmd_pick_library_bundle(const commands::Args& a);
Result<json::Ordered> cmd_read_library_bundle(const commands::Args& a);
Result<json::Ordered> cmd_import_library_assets(const commands::Args& a);

}  // namespace vel::libraries
