// The asset library on disk: a "logos" and a "fonts" folder in the
// application data folder, each with one file per asset (named by its content
// hash) and a JSON manifest listing them. Every command loads the manifest it
// needs, changes it and saves it whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "json/document.h"
#include "json/read.h"
#include "shell/app.h"

namespace vel::libraries {

struct LogoEntry {
    std::string id;
    std::string name;
    std::string filename;
    std::uint64_t added_at = 0;
    friend bool operator==(const LogoEntry&, const LogoEntry&) = default;
};

struct FontEntry {
    std::string id;
    std::string name;
    std::string family;
    std::string filename;
    std::uint64_t added_at = 0;
    friend bool operator==(const FontEntry&, const FontEntry&) = default;
};

struct LogosManifest {
    std::vector<LogoEntry> logos;
    static const json::RecordSpec<LogosManifest>& record_spec();
};

struct FontsManifest {
    std::vector<FontEntry> fonts;
    bool styled_names = false;
    static const json::RecordSpec<FontsManifest>& record_spec();
};

json::Ordered to_json(const LogoEntry& e);
json::Ordered to_json(const FontEntry& e);

// Manifest text as stored: two-space indentation, keys in record order, no
// trailing newline.
std::string serialize(const LogosManifest& m);
std::string serialize(const FontsManifest& m);

// The reader of stored and bundled manifests (object or array form; "added_at"
// is a second spelling of "addedAt"; unknown keys ignored).
Result<LogosManifest> parse_logos_manifest(std::string_view text);
Result<FontsManifest> parse_fonts_manifest(std::string_view text);

Result<std::filesystem::path> logos_dir(const shell::AppHandle& app);
Result<std::filesystem::path> fonts_dir(const shell::AppHandle& app);

Result<LogosManifest> load_logos_manifest(const shell::AppHandle& app);
Result<FontsManifest> load_fonts_manifest(const shell::AppHandle& app);
Result<void> save_logos_manifest(const shell::AppHandle& app, const LogosManifest& m);
Result<void> save_fonts_manifest(const shell::AppHandle& app, const FontsManifest& m);

// Held around every load-change-save of a manifest, so that a picker task and
// an inline command cannot lose each other's entry.
std::mutex& logos_manifest_lock();
std::mutex& fonts_manifest_lock();

// SipHash-1-3 (zero keys) over the length (u64 little-endian) and the bytes,
// as 16 lower-case hex digits.
std::string hash_file_bytes(std::span<const std::uint8_t> bytes);

// Whole seconds since the Unix epoch; 0 when the clock stands before it.
std::uint64_t now_seconds();

// The rule a bundle's asset file names follow, also applied to names taken
// from local manifests before they are joined to a library folder: an ASCII
// letter-and-digit stem, one of the extensions exactly, and an id equal to
// `id_prefix` followed by the stem.
bool valid_asset_name(std::string_view filename, std::string_view id, std::string_view id_prefix,
                      std::initializer_list<std::string_view> extensions);
inline bool valid_logo_name(const LogoEntry& e) { return valid_asset_name(e.filename, e.id, "", {"png"}); }
inline bool valid_font_name(const FontEntry& e) {
    return valid_asset_name(e.filename, e.id, "custom:", {"ttf", "otf"});
}

// Size caps for library files read whole (a planted huge file cannot exhaust
// memory). A manifest that would pass its cap is never written.
inline constexpr std::uint64_t kMaxManifestBytes = 16ull << 20;
inline constexpr std::uint64_t kMaxAssetBytes = 64ull << 20;

// Display names are free text, but a name long enough to swell the manifest
// past what it can read back would lock the whole library.
inline constexpr std::size_t kMaxNameChars = 1000;

// "{what} name is too long (at most 1000 characters)" for a longer name,
// counted in Unicode characters.
Result<void> check_name_length(std::string_view name, std::string_view what);

}  // namespace vel::libraries
