/*
 * Keeps custom fonts as files named by their content hash, next to a manifest that lists them, and
 * wraps these operations as JSON commands. Adding a font reads and hashes the source first, then
 * takes the manifest lock to write the file and save the new entry. Adding, renaming and deleting
 * load, edit and save the manifest within one hold of that lock, so two such calls cannot
 * overwrite each other's change. Path and data URL requests hold it just for the lookup by id. The
 * commands unpack arguments, call the matching function and convert its result.
 */
#include "libraries/font_library.h"

#include <sys/stat.h>

#include <cstdio>

#include <fmt/format.h>

#include "common/diagnostics.h"
#include "geometry/metadata/xmp_search.h"
#include "io/read_capped_file.h"
#include "label_text/label_font.h"
#include "libraries/asset_files.h"
#include "libraries/font_names.h"
#include "shell/dialogs.h"
#include "workspace/path_text.h"

namespace vel::libraries {
namespace {

Error font_not_found(const std::string& id) { return err(fmt::format("Font not found: {}", id)); }

// The first entry with the id whose file name is one this library writes.
Result<size_t> find_font(const FontsManifest& m, const std::string& id) {
    // The first entry with the id decides. If its file name is refused, later duplicates are not
    // tried, and the caller gets the same error as for an unknown id.
    for (size_t i = 0; i < m.fonts.size(); ++i) {
        if (m.fonts[i].id != id) continue;
        if (!valid_font_name(m.fonts[i])) return font_not_found(id);
        return i;
    }
    return font_not_found(id);
}

// Hands back a path and a copy of the entry, so callers can use both after the lock is released on
// return. Whether the file exists is not checked here.
Result<std::pair<std::filesystem::path, FontEntry>> font_file(const shell::AppHandle& app, const std::string& id) {
    std::lock_guard lock(fonts_manifest_lock());
    VEL_TRY(auto m, load_fonts_manifest(app));
    VEL_TRY(size_t i, find_font(m, id));
    VEL_TRY(auto dir, fonts_dir(app));
    return std::pair{dir / m.fonts[i].filename, m.fonts[i]};
}

// Drops the error text, for a caller that skips an unreadable font instead of failing as a whole.
std::optional<std::vector<std::uint8_t>> read_font_file(const std::filesystem::path& path) {
    auto r = io::read_regular_file(path.string(), kMaxAssetBytes);
    if (!r) return std::nullopt;
    return std::move(r).value();
}

}  // namespace

Result<FontEntry> add_font(const shell::AppHandle& app, const std::string& source_path) {
    struct stat st;
    if (::stat(source_path.c_str(), &st) != 0) return err(fmt::format("Source font not found: {}", source_path));
    const std::string ext = lowered_extension(source_path);
    if (ext != "ttf" && ext != "otf")
        return err(fmt::format("Unsupported font format: .{} (only TTF and OTF are allowed)", ext));
    // Reading and hashing come before the lock, so a slow or large source does not hold up other
    // font operations.
    auto bytes = io::read_regular_file(source_path, kMaxAssetBytes);
    if (!bytes) return err(fmt::format("Read source font: {}", bytes.error()));
    const std::string hash = hash_file_bytes(*bytes);
    const std::string filename = hash + "." + ext;

    std::lock_guard lock(fonts_manifest_lock());
    VEL_TRY(auto manifest, load_fonts_manifest(app));
    // The file name is the hash plus the extension, so adding the same file again returns the
    // stored entry, with any name the user gave it, and writes nothing.
    for (const FontEntry& e : manifest.fonts)
        if (e.filename == filename) return e;
    VEL_TRY(auto dir, fonts_dir(app));
    CreatedFiles created;
    // The file is written before the manifest that names it, and keep() comes last: a return on a
    // failed write or save leaves before it is called.
    if (auto w = created.write((dir / filename).string(), *bytes); !w)
        return err(fmt::format("Write font: {}", w.error()));
    std::string fallback = "font";
    // Used when the name table gives no family. A file name that UTF-8 conversion would alter is
    // passed over for "font". For example, "My_Font-Bold.ttf" without usable names ends up as "My
    // Font Bold".
    if (auto name = path_file_name(source_path); name && workspace::lossy_utf8(*name) == *name) fallback = *name;
    FontEntry entry;
    entry.family = extract_family_name(*bytes, fallback);
    entry.id = "custom:" + hash;
    entry.name = extract_display_name(*bytes, fallback);
    entry.filename = filename;
    entry.added_at = now_seconds();
    manifest.fonts.push_back(entry);
    VEL_CHECK(save_fonts_manifest(app, manifest));
    created.keep();
    return entry;
}

Result<std::vector<ListedFont>> list_fonts(const shell::AppHandle& app) {
    FontsManifest m;
    std::filesystem::path dir;
    {
        // The lock covers loading and the one-time name update. The manifest and directory are
        // moved out of this block so that the previews below can read font files without holding
        // it.
        std::lock_guard lock(fonts_manifest_lock());
        VEL_TRY(auto loaded, load_fonts_manifest(app));
        VEL_TRY(auto d, fonts_dir(app));
        m = std::move(loaded);
        dir = std::move(d);
        if (!m.styled_names) {
            // Names stored before display names carried the style: recompute
            // those the user never renamed, once per manifest.
            for (FontEntry& e : m.fonts) {
                // A name that differs from the family was chosen by the user or already has its
                // style, so it stays. With family "Inter" and style "Bold", a stored "Inter"
                // becomes "Inter Bold", while "Headline" is left alone.
                if (e.name != e.family || !valid_font_name(e)) continue;
                auto bytes = read_font_file(dir / e.filename);
                if (!bytes) continue;
                std::string styled = extract_display_name(*bytes, e.filename);
                if (styled != e.name) e.name = std::move(styled);
            }
            // Set even when some files could not be read, so one missing font does not make each
            // later call repeat the whole pass.
            m.styled_names = true;
            // The names are shown either way; a manifest that cannot be
            // saved now (a full disk) is brought up to date on a later call.
            if (auto saved = save_fonts_manifest(app, m); !saved)
                diag("Fonts", "Could not save the updated names: {}", saved.error().c_str());
        }
    }
    std::vector<ListedFont> out;
    out.reserve(m.fonts.size());
    // Entries are moved out of the manifest, so from here on read lf.entry and not e. A font with
    // a refused file name, an unreadable file or no tracking result is still listed, just without
    // preview_tracking.
    for (FontEntry& e : m.fonts) {
        ListedFont lf{std::move(e), std::nullopt};
        if (valid_font_name(lf.entry)) {
            if (auto bytes = read_font_file(dir / lf.entry.filename))
                if (auto t = label_text::preview_tracking(fonts::PreviewEngine::WebKit, *bytes))
                    lf.preview_tracking = label_text::preview_tracking_text(*t);
        }
        out.push_back(std::move(lf));
    }
    return out;
}

Result<void> delete_font(const shell::AppHandle& app, const std::string& id) {
    std::lock_guard lock(fonts_manifest_lock());
    VEL_TRY(auto m, load_fonts_manifest(app));
    VEL_TRY(size_t i, find_font(m, id));
    // Copied because the erase below would invalidate a reference into the vector, and the file
    // name is still needed afterwards.
    const FontEntry gone = m.fonts[i];
    m.fonts.erase(m.fonts.begin() + static_cast<std::ptrdiff_t>(i));
    VEL_TRY(auto dir, fonts_dir(app));
    // With an error code, remove() reports failure without throwing. The code is not looked at, so
    // the entry is dropped from the manifest even if the file could not be removed.
    std::error_code ec;
    std::filesystem::remove(dir / gone.filename, ec);  // a file already gone is fine
    return save_fonts_manifest(app, m);
}

Result<FontEntry> rename_font(const shell::AppHandle& app, const std::string& id, const std::string& new_name) {
    // Trimmed first, so a name of blanks counts as empty and outer blanks do not use up the length
    // limit. Only the name changes; id, family and file name stay.
    const std::string name(metadata::trim_white_space(new_name));
    if (name.empty()) return err("Font name cannot be empty");
    VEL_CHECK(check_name_length(name, "Font"));
    std::lock_guard lock(fonts_manifest_lock());
    VEL_TRY(auto m, load_fonts_manifest(app));
    VEL_TRY(size_t i, find_font(m, id));
    m.fonts[i].name = name;
    VEL_CHECK(save_fonts_manifest(app, m));
    return m.fonts[i];
}

Result<std::string> font_path(const shell::AppHandle& app, const std::string& id) {
    VEL_TRY(auto found, font_file(app, id));
    const std::string text = found.first.string();
    // The path is returned as text, so one that is not valid UTF-8 is refused instead of being
    // silently altered into a path that names another file.
    if (workspace::lossy_utf8(text) != text) return err("Path contains invalid UTF-8");
    return text;
}

Result<std::string> font_data_url(const shell::AppHandle& app, const std::string& id) {
    VEL_TRY(auto found, font_file(app, id));
    auto bytes = io::read_regular_file(found.first.string(), kMaxAssetBytes);
    if (!bytes) return err(fmt::format("Read font: {}", bytes.error()));
    // The media type follows the stored extension, not the font's contents.
    const bool otf = workspace::unicode_lower(found.second.filename).ends_with(".otf");
    return data_url(otf ? "font/otf" : "font/ttf", *bytes);
}

// ---- commands ----------------------------------------------------------------

Result<json::Ordered> cmd_add_font(const commands::Args& a) {
    VEL_TRY(auto source, a.text("sourcePath"));
    VEL_TRY(auto entry, add_font(*a.app(), source));
    return to_json(entry);
}

Result<json::Ordered> cmd_list_fonts(const commands::Args& a) {
    VEL_TRY(auto fonts, list_fonts(*a.app()));
    json::Ordered out = json::Ordered::array();
    for (const auto& f : fonts) {
        json::Ordered o = to_json(f.entry);
        // The key is left out when there is no value, so its absence means that no tracking hint
        // is known.
        if (f.preview_tracking) o["previewTracking"] = *f.preview_tracking;
        out.push_back(std::move(o));
    }
    return out;
}

Result<json::Ordered> cmd_delete_font(const commands::Args& a) {
    VEL_TRY(auto id, a.text("id"));
    VEL_CHECK(delete_font(*a.app(), id));
    return json::Ordered(nullptr);
}

Result<json::Ordered> cmd_rename_font(const commands::Args& a) {
    VEL_TRY(auto id, a.text("id"));
    VEL_TRY(auto name, a.text("newName"));
    VEL_TRY(auto entry, rename_font(*a.app(), id, name));
    return to_json(entry);
}

Result<json::Ordered> cmd_get_font_path(const commands::Args& a) {
    VEL_TRY(auto id, a.text("id"));
    VEL_TRY(auto path, font_path(*a.app(), id));
    return json::Ordered(path);
}

Result<json::Ordered> cmd_get_font_data_url(const commands::Args& a) {
    VEL_TRY(auto id, a.text("id"));
    VEL_TRY(auto url, font_data_url(*a.app(), id));
    return json::Ordered(url);
}

Result<json::Ordered> cmd_pick_and_add_font(const commands::Args& a) {
    auto chosen = shell::choose_file(a, {{"Font file", {"ttf", "otf"}}});
    // Choosing no file is not an error: the command answers null and the library stays untouched.
    if (!chosen) return json::Ordered(nullptr);
    VEL_TRY(auto entry, add_font(*a.app(), shell::display_path(*chosen)));
    return to_json(entry);
}

}  // namespace vel::libraries
