/*
 * Stores PNG logos under their content hash, lists them in a manifest and wraps the operations as
 * JSON commands. A new logo must decode as an image before the manifest lock is taken; its
 * original bytes are what gets stored. Adding, renaming and deleting run from load to save under
 * that lock. Requests for a path, data URL or preview look up the entry under the lock and release
 * it before the file is read. Adding a logo that is already listed also repairs its stored file.
 */
#include "libraries/logo_library.h"

#include <sys/stat.h>

#include <cstdio>

#include <fmt/format.h>

#include "common/diagnostics.h"
#include "geometry/metadata/xmp_search.h"
#include "io/read_capped_file.h"
#include "libraries/asset_files.h"
#include "logos/decode_logo.h"
#include "shell/dialogs.h"
#include "workspace/path_text.h"

namespace vel::libraries {
namespace {

// Shown to the user in place of the decoder's own message, which goes to the diagnostics log.
constexpr const char* kRejected = "This file can't be read as an image. Save it as PNG and add it again.";

Error logo_not_found(const std::string& id) { return err(fmt::format("Logo not found: {}", id)); }

// The first entry with the id whose file name is one this library writes
// (a hand-edited "../x" must never reach the file system).
Result<size_t> find_logo(const LogosManifest& m, const std::string& id) {
    // Stops at the first entry with the id, valid or not. A refused file name gives the same error
    // as an unknown id.
    for (size_t i = 0; i < m.logos.size(); ++i) {
        if (m.logos[i].id != id) continue;
        if (!valid_logo_name(m.logos[i])) return logo_not_found(id);
        return i;
    }
    return logo_not_found(id);
}

// The entry's file path, looked up under the manifest lock.
Result<std::filesystem::path> logo_file(const shell::AppHandle& app, const std::string& id) {
    std::lock_guard lock(logos_manifest_lock());
    VEL_TRY(auto m, load_logos_manifest(app));
    VEL_TRY(size_t i, find_logo(m, id));
    VEL_TRY(auto dir, logos_dir(app));
    return dir / m.logos[i].filename;
}

}  // namespace

Result<LogoEntry> add_logo(const shell::AppHandle& app, const std::string& source_path, const std::string& display_name) {
    VEL_CHECK(check_name_length(display_name, "Logo"));
    struct stat st;
    if (::stat(source_path.c_str(), &st) != 0) return err(fmt::format("Source not found: {}", source_path));
    const std::string ext = lowered_extension(source_path);
    if (ext != "png") return err(fmt::format("Unsupported logo format: .{} (PNG only)", ext));
    auto bytes = io::read_regular_file(source_path, kMaxAssetBytes);
    if (!bytes) return err(fmt::format("Read source: {}", bytes.error()));
    // Decoding serves purely as a check here: the pixels are discarded, and a file that merely
    // carries the .png extension is turned away before anything is written.
    if (auto img = logos::decode_logo_bytes(*bytes); !img) {
        diag("Logos", "Rejected logo file: {}", img.error().c_str());
        return err(kRejected);
    }
    // The bare hash is the id, and the file name adds the extension. This id has no prefix, unlike
    // the "custom:" ids of fonts.
    const std::string id = hash_file_bytes(*bytes);
    const std::string filename = id + "." + ext;

    std::lock_guard lock(logos_manifest_lock());
    VEL_TRY(auto manifest, load_logos_manifest(app));
    // The same bytes give the same id, so a repeat add returns the existing entry with its old
    // name; display_name is not applied. The manifest is unchanged on this path and is not saved.
    for (const LogoEntry& e : manifest.logos) {
        if (e.id != id) continue;
        if (!valid_logo_name(e)) return logo_not_found(id);
        VEL_TRY(auto dir, logos_dir(app));
        const std::string path = (dir / e.filename).string();
        auto stored = io::read_regular_file(path, kMaxAssetBytes);
        // Compares the full contents, so a truncated or edited file is noticed as well as a
        // missing one.
        if (stored && *stored == *bytes) return e;
        // Missing, unreadable or changed: restore the file under the entry.
        if (auto w = write_asset_file(path, *bytes); !w) return err(fmt::format("Write logo file: {}", w.error()));
        return e;
    }
    VEL_TRY(auto dir, logos_dir(app));
    CreatedFiles created;
    // File first, manifest second, keep() last. If the save fails, the function returns before
    // keep() and no new entry is reported.
    if (auto w = created.write((dir / filename).string(), *bytes); !w)
        return err(fmt::format("Write logo file: {}", w.error()));
    LogoEntry entry{id, display_name, filename, now_seconds()};
    manifest.logos.push_back(entry);
    VEL_CHECK(save_logos_manifest(app, manifest));
    created.keep();
    return entry;
}

Result<std::vector<LogoEntry>> list_logos(const shell::AppHandle& app) {
    std::lock_guard lock(logos_manifest_lock());
    VEL_TRY(auto m, load_logos_manifest(app));
    // The explicit move is needed because returning a member of a local variable would otherwise
    // copy the vector. Entries come in manifest order, and their files are not checked.
    return std::move(m.logos);
}

Result<void> delete_logo(const shell::AppHandle& app, const std::string& id) {
    std::lock_guard lock(logos_manifest_lock());
    VEL_TRY(auto m, load_logos_manifest(app));
    VEL_TRY(size_t i, find_logo(m, id));
    // A copy, since erasing shifts the later entries into this slot and the file name is needed
    // for the removal.
    const LogoEntry gone = m.logos[i];
    m.logos.erase(m.logos.begin() + static_cast<std::ptrdiff_t>(i));
    // Resolved before anything on disk changes: if this fails, both the logo file and the saved
    // manifest are as they were.
    VEL_TRY(auto dir, logos_dir(app));
    std::error_code ec;
    std::filesystem::remove(dir / gone.filename, ec);  // a file already gone is fine
    return save_logos_manifest(app, m);
}

Result<LogoEntry> rename_logo(const shell::AppHandle& app, const std::string& id, const std::string& new_name) {
    // Trimming comes before both checks, so "  Acme  " is stored as "Acme" and measured by that
    // length. The file is named by hash, so a rename leaves it where it is.
    const std::string name(metadata::trim_white_space(new_name));
    if (name.empty()) return err("Logo name cannot be empty");
    VEL_CHECK(check_name_length(name, "Logo"));
    std::lock_guard lock(logos_manifest_lock());
    VEL_TRY(auto m, load_logos_manifest(app));
    VEL_TRY(size_t i, find_logo(m, id));
    m.logos[i].name = name;
    VEL_CHECK(save_logos_manifest(app, m));
    return m.logos[i];
}

Result<std::string> logo_path(const shell::AppHandle& app, const std::string& id) {
    // Only the entry is looked up. A path is returned even if the file has since vanished from the
    // directory.
    VEL_TRY(auto path, logo_file(app, id));
    const std::string text = path.string();
    // Conversion that changes the text means the path is not valid UTF-8, and the altered text
    // would no longer lead to the file.
    if (workspace::lossy_utf8(text) != text) return err("Path contained non-UTF8 characters");
    return text;
}

Result<std::string> logo_data_url(const shell::AppHandle& app, const std::string& id) {
    VEL_TRY(auto path, logo_file(app, id));
    auto bytes = io::read_regular_file(path.string(), kMaxAssetBytes);
    if (!bytes) return err(fmt::format("Read logo: {}", bytes.error()));
    return data_url("image/png", *bytes);
}

Result<LogoPreview> logo_preview(shell::AppHandle& app, const std::string& id) {
    VEL_TRY(auto path, logo_file(app, id));
    // Reading and decoding go to the runtime's blocking work. The path is captured by value, so
    // the task does not depend on this function's locals, and the manifest lock is already
    // released.
    auto work = [path]() -> Result<LogoPreview> {
        auto bytes = io::read_regular_file(path.string(), kMaxAssetBytes);
        if (!bytes) return err(fmt::format("Read logo: {}", bytes.error()));
        auto img = logos::decode_logo_bytes(*bytes);
        if (!img) return err(fmt::format("Decode logo: {}", img.error()));
        // The URL carries the stored PNG bytes as they are; decoding supplies the width and height
        // and proves that the image can be read.
        return LogoPreview{data_url("image/png", *bytes), img->width, img->height};
    };
    // Errors returned by the task pass through unchanged. An exception that reaches this call
    // becomes an ordinary error result, so callers have one kind of failure to handle.
    try {
        return app.runtime().run_blocking(std::move(work));
    } catch (const std::exception& e) {
        return err(fmt::format("Decode logo: {}", e.what()));
    }
}

// Suggests a name by cutting the last extension: "/tmp/Brand.v2.png" gives "Brand.v2". A leading
// dot does not start an extension, so ".png" stays ".png". Invalid UTF-8 is replaced instead of
// refused, because this text is just a label.
std::string picked_logo_name(const std::string& path) {
    auto name = path_file_name(path);
    if (!name) return "Untitled logo";
    const size_t dot = name->rfind('.');
    if (dot == std::string_view::npos || dot == 0) return workspace::lossy_utf8(*name);
    return workspace::lossy_utf8(name->substr(0, dot));
}

// ---- commands ----------------------------------------------------------------

Result<json::Ordered> cmd_add_logo(const commands::Args& a) {
    VEL_TRY(auto source, a.text("sourcePath"));
    VEL_TRY(auto name, a.text("displayName"));
    VEL_TRY(auto entry, add_logo(*a.app(), source, name));
    return to_json(entry);
}

Result<json::Ordered> cmd_list_logos(const commands::Args& a) {
    VEL_TRY(auto logos, list_logos(*a.app()));
    json::Ordered out = json::Ordered::array();
    for (const auto& e : logos) out.push_back(to_json(e));
    return out;
}

Result<json::Ordered> cmd_delete_logo(const commands::Args& a) {
    VEL_TRY(auto id, a.text("id"));
    VEL_CHECK(delete_logo(*a.app(), id));
    // Success has no data to report, so the answer is null.
    return json::Ordered(nullptr);
}

Result<json::Ordered> cmd_rename_logo(const commands::Args& a) {
    VEL_TRY(auto id, a.text("id"));
    VEL_TRY(auto name, a.text("newName"));
    VEL_TRY(auto entry, rename_logo(*a.app(), id, name));
    return to_json(entry);
}

Result<json::Ordered> cmd_get_logo_path(const commands::Args& a) {
    VEL_TRY(auto id, a.text("id"));
    VEL_TRY(auto path, logo_path(*a.app(), id));
    return json::Ordered(path);
}

Result<json::Ordered> cmd_get_logo_data_url(const commands::Args& a) {
    VEL_TRY(auto id, a.text("id"));
    VEL_TRY(auto url, logo_data_url(*a.app(), id));
    return json::Ordered(url);
}

Result<json::Ordered> cmd_get_logo_preview(const commands::Args& a) {
    VEL_TRY(auto id, a.text("id"));
    VEL_TRY(auto p, logo_preview(*a.app(), id));
    json::Ordered o = json::Ordered::object();
    o["data_url"] = std::move(p.data_url);
    o["width"] = p.width;
    o["height"] = p.height;
    return o;
}

Result<json::Ordered> cmd_pick_and_add_logo(const commands::Args& a) {
    auto chosen = shell::choose_file(a, {{"PNG image", {"png"}}});
    // Null stands for no file chosen, which the caller can tell apart from an error or an entry.
    if (!chosen) return json::Ordered(nullptr);
    const std::string source = shell::display_path(*chosen);
    // The suggested name goes through the same length check as a typed one, so a very long file
    // name can make the add fail.
    VEL_TRY(auto entry, add_logo(*a.app(), source, picked_logo_name(source)));
    return to_json(entry);
}

}  // namespace vel::libraries
