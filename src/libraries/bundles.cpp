/*
 * Packs the settings text and the local logo and font libraries into a zip, and merges such a zip
 * back. An export takes a copy of each manifest under its lock, then packs the files with the lock
 * released. An import parses and name-checks the bundled manifests, takes both locks, reads the
 * missing assets into memory, and writes the files before the manifest that lists them. One read
 * budget per opened archive is handed from read to read, so the total cap covers its contents
 * together and not each entry alone.
 */
#include "libraries/bundles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <unordered_set>
#include <cerrno>
#include <ctime>

#include <fmt/format.h>

#include "io/read_capped_file.h"
#include "io/replace_file.h"
#include "libraries/asset_files.h"
#include "libraries/zip_reader.h"
#include "libraries/zip_writer.h"
#include "shell/dialogs.h"
#include "common/os_error.h"
#include "workspace/path_text.h"

namespace vel::libraries {
namespace {

const std::vector<shell::FileFilter> kBundleFilter{{"Velmorant Library", {"zip"}}};

// The result keeps the order of `all`, not of `ids`. An id without an entry is ignored, and an id
// given twice still selects its entry once.
template <class E>
std::vector<E> selected(const std::vector<E>& all, const std::optional<std::vector<std::string>>& ids) {
    std::vector<E> out;
    for (const E& e : all)
        if (!ids || std::find(ids->begin(), ids->end(), e.id) != ids->end()) out.push_back(e);
    return out;
}

Error entry_too_large(std::string_view name) { return err(fmt::format("Bundle entry {} is too large", name)); }

// The file of a packed asset: its bytes, nothing when it cannot be read (left
// out of the bundle), or an error when it is larger than an import accepts.
Result<std::optional<std::vector<std::uint8_t>>> packed_file(const std::filesystem::path& path,
                                                             const std::string& entry_name, std::uint64_t& total) {
    using Bytes = std::optional<std::vector<std::uint8_t>>;
    struct stat st;
    // Anything but a regular file counts as unreadable, so a folder or FIFO under an asset's name
    // is left out of the bundle and does not end the export.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Bytes();
    auto bytes = io::read_regular_file(path.string(), kMaxAssetBytes);
    if (!bytes) {
        // The size taken beforehand decides what a failed read means: above 64 MiB the export ends
        // with an error, otherwise the file is just left out.
        if (static_cast<std::uint64_t>(st.st_size) > kMaxAssetBytes) return entry_too_large(entry_name);
        return Bytes();
    }
    // `total` starts at the size of library.json and runs on through logos and fonts. With 500 MiB
    // already packed, a 20 MiB font is refused although it is below the cap for one file.
    total += bytes->size();
    if (total > kMaxBundleTotalBytes) return entry_too_large(entry_name);
    return Bytes(std::move(bytes).value());
}

// The lossy conversion alters only malformed sequences, so text that comes back unchanged was
// valid.
bool valid_utf8(std::string_view s) { return workspace::lossy_utf8(s) == s; }

// An entry's content as text of at most `cap` bytes.
Result<std::string> read_text_entry(const ZipBundle& zip, size_t index, std::uint64_t cap, ReadBudget& budget) {
    VEL_TRY(auto text, zip.read(index, cap, budget));
    if (!valid_utf8(text)) return err("stream did not contain valid UTF-8");
    return text;
}

// A bundle manifest: nothing listed when it is absent, cannot be opened or
// does not parse; a failed read is an error.
template <class M>
Result<M> bundled_manifest(const ZipBundle& zip, const std::string& name, ReadBudget& budget,
                           Result<M> (*parse)(std::string_view)) {
    auto index = zip.find(name);
    // An empty manifest lets the import go on: the name check has nothing to refuse and no asset
    // of this kind is added.
    if (!index || !zip.check_openable(*index)) return M{};
    VEL_TRY(auto text, read_text_entry(zip, *index, kMaxManifestBytes, budget));
    auto m = parse(text);
    if (!m) return M{};
    return m;
}

// One bad name refuses the whole bundle, even when the local library already has that asset. This
// has to run before write_assets, which joins the names to a library folder as they stand.
template <class E>
Result<void> check_names(const std::vector<E>& entries, bool (*valid)(const E&)) {
    for (const E& e : entries)
        if (!valid(e))
            return err(fmt::format("This library file was not made by Velmorant or is damaged: it lists an asset named "
                                   "{}. Nothing was imported from it.",
                                   quoted_literal(e.filename)));
    return {};
}

// The assets of one kind that the local list lacks, with their bytes, in
// bundle order; the local list grows as they are taken.
template <class E>
Result<std::vector<std::pair<E, std::string>>> missing_assets(const ZipBundle& zip, const std::vector<E>& bundled,
                                                              std::vector<E>& local, std::string_view folder,
                                                              ReadBudget& budget) {
    std::vector<std::pair<E, std::string>> out;
    std::unordered_set<std::string> ids;
    for (const E& l : local) ids.insert(l.id);
    std::vector<std::pair<size_t, size_t>> reads;  // (entry index, place in out)
    for (const E& e : bundled) {
        // `ids` holds the local ids and those taken so far, so an id listed twice in the bundle is
        // taken once, from its first usable entry.
        if (ids.count(e.id)) continue;
        auto index = zip.find(std::string(folder) + "/" + e.filename);
        // An entry without a usable file is skipped before its id is claimed. A font listed first
        // as .ttf with no such file can therefore still come from a later .otf entry with the same
        // id.
        if (!index || !zip.check_openable(*index)) continue;
        ids.insert(e.id);
        local.push_back(e);
        // out.size() is read before the entry is appended and so is its position in `out`. The
        // empty string holds the place until the bytes are read below, which keeps the result in
        // bundle order.
        reads.emplace_back(*index, out.size());
        out.emplace_back(e, std::string());
    }
    // In archive order, so that the reader walks the archive once whatever
    // order the list has; entries named twice are read once.
    std::sort(reads.begin(), reads.end());
    // Sorting puts equal archive indexes side by side, so looking one place back finds each
    // repeat. Reads (7,0), (3,1), (7,2) become (3,1), (7,0), (7,2), and the last one copies the
    // bytes already in out[0].
    for (size_t i = 0; i < reads.size(); ++i) {
        const auto [index, at] = reads[i];
        if (i > 0 && reads[i - 1].first == index) {
            const std::string& same = out[reads[i - 1].second].second;
            // A copy takes memory as a read does, so it is charged to the budget as well.
            // Comparing first keeps `left` from going below zero.
            if (same.size() > budget.left)
                return err(fmt::format("Bundle entry {} is too large", zip.entries()[index].name));
            budget.left -= same.size();
            out[at].second = same;
            continue;
        }
        VEL_TRY(auto bytes, zip.read(index, kMaxAssetBytes, budget));
        out[at].second = std::move(bytes);
    }
    return out;
}

// Stops at the first failed write. The files already written are recorded in `created`, which
// belongs to the caller and decides whether they stay.
template <class E>
Result<void> write_assets(const std::filesystem::path& dir, const std::vector<std::pair<E, std::string>>& assets,
                          CreatedFiles& created) {
    for (const auto& [e, bytes] : assets) {
        auto w = created.write((dir / e.filename).string(),
                               std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        if (!w) return w;
    }
    return {};
}

}  // namespace

std::string quoted_literal(std::string_view text) {
    std::string out = "\"";
    // Malformed input is repaired first, so U8_NEXT meets only whole characters and does not
    // return its negative error value.
    const std::string valid = workspace::lossy_utf8(text);
    const auto* s = reinterpret_cast<const std::uint8_t*>(valid.data());
    const int32_t n = static_cast<int32_t>(valid.size());
    for (int32_t i = 0; i < n;) {
        // U8_NEXT moves `i` past the character, so `start` to `i` are exactly its bytes, to be
        // copied unchanged when it is visible.
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, n, c);
        switch (c) {
            // Inside the switch, `continue` goes on with the next character of the loop and so
            // passes over the general test below.
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            case 0: out += "\\0"; continue;
            default: break;
        }
        const int8_t cat = u_charType(c);
        const bool invisible = cat == U_CONTROL_CHAR || cat == U_FORMAT_CHAR || cat == U_SURROGATE ||
                               cat == U_PRIVATE_USE_CHAR || cat == U_UNASSIGNED || cat == U_LINE_SEPARATOR ||
                               cat == U_PARAGRAPH_SEPARATOR || (cat == U_SPACE_SEPARATOR && c != ' ') ||
                               (start == 0 && u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND));
        if (invisible)
            out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        else
            out.append(valid, static_cast<size_t>(start), static_cast<size_t>(i - start));
    }
    return out + "\"";
}

namespace {

// Each manifest goes in ahead of its files, so it may list an asset whose file then proves
// unreadable and is left out. missing_assets skips such an entry on import.
Result<void> write_bundle_to(int fd, const shell::AppHandle& app, const std::string& library_json,
                             const ExportSelection& selection) {
    ZipWriter zip(fd, std::time(nullptr));
    VEL_CHECK(zip.add("library.json", library_json));
    std::uint64_t total = library_json.size();

    LogosManifest logos;
    std::filesystem::path logo_dir;
    {
        // The lock covers the loading only, so a long export does not hold up other commands. A
        // file deleted after the lock is released is treated by packed_file as unreadable.
        std::lock_guard lock(logos_manifest_lock());
        VEL_TRY(auto dir, logos_dir(app));
        VEL_TRY(auto m, load_logos_manifest(app));
        logo_dir = std::move(dir);
        // Entries whose file name this library would not write are left out:
        // their file is never read, and the bundle stays importable.
        for (LogoEntry& e : selected(m.logos, selection.logo_ids))
            if (valid_logo_name(e)) logos.logos.push_back(std::move(e));
    }
    VEL_CHECK(zip.add("logos/logos.json", serialize(logos)));
    for (const LogoEntry& e : logos.logos) {
        const std::string name = "logos/" + e.filename;
        VEL_TRY(auto bytes, packed_file(logo_dir / e.filename, name, total));
        if (bytes) VEL_CHECK(zip.add(name, *bytes));
    }

    FontsManifest fonts;
    std::filesystem::path font_dir;
    {
        // The logo lock is already released here. The export holds one lock at a time, and the two
        // manifests may come from slightly different moments.
        std::lock_guard lock(fonts_manifest_lock());
        VEL_TRY(auto dir, fonts_dir(app));
        VEL_TRY(auto m, load_fonts_manifest(app));
        font_dir = std::move(dir);
        fonts.styled_names = m.styled_names;
        for (FontEntry& e : selected(m.fonts, selection.font_ids))
            if (valid_font_name(e)) fonts.fonts.push_back(std::move(e));
    }
    VEL_CHECK(zip.add("fonts/fonts.json", serialize(fonts)));
    for (const FontEntry& e : fonts.fonts) {
        const std::string name = "fonts/" + e.filename;
        VEL_TRY(auto bytes, packed_file(font_dir / e.filename, name, total));
        if (bytes) VEL_CHECK(zip.add(name, *bytes));
    }
    return zip.finish();
}

}  // namespace

Result<void> write_library_bundle(const shell::AppHandle& app, const std::string& path, const std::string& library_json,
                                  const ExportSelection& selection) {
    // Written beside the chosen path and renamed over it only when complete:
    // a failure or a crash midway leaves an earlier bundle there whole.
    io::ReplaceStep step = io::ReplaceStep::Create;
    auto written = io::replace_file_with(
        path, [&](int fd) { return write_bundle_to(fd, app, library_json, selection); }, &step);
    // `step` tells how far the replacement got. Only a failure at the Create step gets the prefix;
    // later errors, those of write_bundle_to included, pass through unchanged.
    if (!written && step == io::ReplaceStep::Create) return err(fmt::format("Create bundle: {}", written.error()));
    return written;
}

// Previews a bundle without touching the local library. The counts come from entry names and not
// from the manifests, so they can differ from what an import adds.
Result<LibraryBundleInfo> read_library_bundle(const std::string& zip_path) {
    ZipBundle::Failure failure;
    auto zip = ZipBundle::open(zip_path, &failure);
    if (!zip) {
        if (failure == ZipBundle::Failure::Open) return err(fmt::format("Open bundle: {}", zip.error()));
        return err(fmt::format("Not a valid bundle: {}", zip.error()));
    }
    LibraryBundleInfo info;
    ReadBudget budget{kMaxBundleTotalBytes};
    const auto& entries = zip->entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        // Stricter than the import: one entry that cannot be opened fails the preview, whatever
        // its name, because the check comes before the entry is looked at.
        VEL_CHECK(zip->check_openable(i));
        const ZipEntry& e = entries[i];
        if (!e.regular) continue;
        if (e.name == "library.json") {
            VEL_TRY(auto text, read_text_entry(*zip, i, kMaxManifestBytes, budget));
            // Should the archive hold several entries of this name, their texts are joined in
            // archive order.
            info.library_json += text;
        } else if (e.name.starts_with("logos/") && !e.name.ends_with("/") && !e.name.ends_with("logos.json")) {
            // "logos/ab12.png" is counted, the folder entry "logos/" and the manifest
            // "logos/logos.json" are not. The extension is not looked at.
            ++info.logo_count;
        } else if (e.name.starts_with("fonts/") && !e.name.ends_with("/") && !e.name.ends_with("fonts.json")) {
            ++info.font_count;
        }
    }
    return info;
}

Result<void> import_library_assets(const shell::AppHandle& app, const std::string& zip_path, bool import_logos,
                                   bool import_fonts) {
    ZipBundle::Failure failure;
    auto zip = ZipBundle::open(zip_path, &failure);
    if (!zip) {
        if (failure == ZipBundle::Failure::Open) return err(fmt::format("Open bundle: {}", zip.error()));
        return std::move(zip).take_error();
    }
    ReadBudget budget{kMaxBundleTotalBytes};
    // A kind that was not asked for keeps its empty manifest, so it passes the name check below
    // and its part of the bundle is not read.
    LogosManifest bundle_logos;
    FontsManifest bundle_fonts;
    if (import_logos) {
        VEL_TRY(auto m, bundled_manifest<LogosManifest>(*zip, "logos/logos.json", budget, parse_logos_manifest));
        bundle_logos = std::move(m);
    }
    if (import_fonts) {
        VEL_TRY(auto m, bundled_manifest<FontsManifest>(*zip, "fonts/fonts.json", budget, parse_fonts_manifest));
        bundle_fonts = std::move(m);
    }
    // The plus sign turns the lambda into a plain function pointer. Without it the compiler could
    // not deduce E from the second argument of check_names.
    VEL_CHECK(check_names(bundle_logos.logos, +[](const LogoEntry& e) { return valid_logo_name(e); }));
    VEL_CHECK(check_names(bundle_fonts.fonts, +[](const FontEntry& e) { return valid_font_name(e); }));

    // Everything is read and checked before the first file is written: a
    // damaged or oversized entry leaves the library as it was.
    std::scoped_lock lock(logos_manifest_lock(), fonts_manifest_lock());
    // Both locks are held until the return, so the manifests loaded here are still current when
    // they are saved. scoped_lock takes the pair without risk of deadlock.
    LogosManifest local_logos;
    FontsManifest local_fonts;
    std::filesystem::path logo_dir, font_dir;
    std::vector<std::pair<LogoEntry, std::string>> new_logos;
    std::vector<std::pair<FontEntry, std::string>> new_fonts;
    if (import_logos) {
        VEL_TRY(auto dir, logos_dir(app));
        VEL_TRY(auto m, load_logos_manifest(app));
        logo_dir = std::move(dir);
        local_logos = std::move(m);
        // The call also appends the new entries to the local list, which is then ready to be
        // saved. Five local and three bundled logos with one id in common give seven entries to
        // save and two files to write.
        VEL_TRY(auto found, missing_assets(*zip, bundle_logos.logos, local_logos.logos, "logos", budget));
        new_logos = std::move(found);
    }
    if (import_fonts) {
        VEL_TRY(auto dir, fonts_dir(app));
        VEL_TRY(auto m, load_fonts_manifest(app));
        font_dir = std::move(dir);
        local_fonts = std::move(m);
        // Only the font entries are merged; styled_names stays as the local manifest has it.
        VEL_TRY(auto found, missing_assets(*zip, bundle_fonts.fonts, local_fonts.fonts, "fonts", budget));
        new_fonts = std::move(found);
    }
    // The files of a kind that could not be listed in its manifest are
    // removed again; logos saved stay imported when the fonts then fail.
    if (import_logos) {
        // Files are written before the manifest, so a crash in between leaves unlisted files and
        // not entries without a file. An early return from either check skips keep(), and
        // `created` then takes the files away.
        CreatedFiles created;
        VEL_CHECK(write_assets(logo_dir, new_logos, created));
        VEL_CHECK(save_logos_manifest(app, local_logos));
        created.keep();
    }
    if (import_fonts) {
        CreatedFiles created;
        VEL_CHECK(write_assets(font_dir, new_fonts, created));
        VEL_CHECK(save_fonts_manifest(app, local_fonts));
        created.keep();
    }
    return {};
}

// ---- commands ----------------------------------------------------------------

Result<json::Ordered> cmd_export_library(const commands::Args& a) {
    // The arguments are read before the dialog opens, so a malformed request fails without asking
    // the user for a path.
    VEL_TRY(auto library_json, a.text("libraryJson"));
    VEL_TRY(auto logo_ids, a.optional_texts("onlyLogoIds"));
    VEL_TRY(auto font_ids, a.optional_texts("onlyFontIds"));
    VEL_TRY(auto file_name, a.text("fileName"));
    auto chosen = shell::choose_save_file(a, file_name, kBundleFilter);
    // No choice is a normal outcome and gives null, whereas an empty path is an error. On success
    // the result is the path written to.
    if (!chosen) return json::Ordered(nullptr);
    if (chosen->empty()) return err("No path");
    const std::string path = shell::display_path(*chosen);
    VEL_CHECK(write_library_bundle(*a.app(), path, library_json, ExportSelection{logo_ids, font_ids}));
    return json::Ordered(path);
}

Result<json::Ordered> cmd_pick_library_bundle(const commands::Args& a) {
    auto chosen = shell::choose_file(a, kBundleFilter);
    // Unlike the export, an empty path is treated here as no choice.
    if (!chosen || chosen->empty()) return json::Ordered(nullptr);
    return json::Ordered(shell::display_path(*chosen));
}

Result<json::Ordered> cmd_read_library_bundle(const commands::Args& a) {
    VEL_TRY(auto path, a.text("zipPath"));
    VEL_TRY(auto info, read_library_bundle(path));
    json::Ordered o = json::Ordered::object();
    // The result keys are in snake_case although the argument names are in camelCase.
    o["library_json"] = std::move(info.library_json);
    o["logo_count"] = info.logo_count;
    o["font_count"] = info.font_count;
    return o;
}

Result<json::Ordered> cmd_import_library_assets(const commands::Args& a) {
    VEL_TRY(auto path, a.text("zipPath"));
    VEL_TRY(auto logos, a.boolean("importLogos"));
    VEL_TRY(auto fonts, a.boolean("importFonts"));
    // With both flags false the archive is still opened, so a broken one is reported, but nothing
    // is written.
    VEL_CHECK(import_library_assets(*a.app(), path, logos, fonts));
    return json::Ordered(nullptr);
}

}  // namespace vel::libraries
