/*
 * Keeps the logo and font libraries as JSON manifests in the app's data folder. Loading resolves
 * the folder, reads the text and parses it through the record specs; saving serialises, checks the
 * size and replaces the file atomically. Neither takes the manifest mutex, so a caller that loads,
 * changes and saves has to hold it across all three steps. The remaining helpers supply what an
 * entry is made of: a content hash, a timestamp and checks on names.
 */
#include "libraries/asset_store.h"

#include <sys/stat.h>

#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "imaging/siphash.h"
#include "workspace/atomic_write.h"
#include "common/os_error.h"
#include "workspace/sidecars.h"

namespace vel::json {

// Entries accept "added_at" as a second spelling of "addedAt"; giving both, or
// any known key twice, is an error.
template <class E>
Result<E> read_entry(Node n, const RecordSpec<E>& spec) {
    // The key lookups below need an object, so any other value goes straight to the spec.
    if (!n->is_object()) return spec.read(n);
    if (const auto* dups = n.doc ? n.doc->duplicates_of(*n) : nullptr) {
        for (const std::string& k : *dups) {
            // A repeated "added_at" is reported under the main spelling, the one the specs know.
            if (k == "added_at") return duplicate_field("addedAt");
            // One list serves both entry types, so a repeated "family" is refused in a logo entry
            // too. Repeated keys outside the list pass this check.
            for (const auto& f : {"id", "name", "family", "filename", "addedAt"})
                if (k == f) return duplicate_field(k);
        }
    }
    if (!n->contains("added_at")) return spec.read(Node{n.value, nullptr});
    if (n->contains("addedAt")) return duplicate_field("addedAt");
    // The rename is done on a copy, so the parsed document stays as it was and each spec needs
    // only one spelling.
    Value copy = *n;
    copy["addedAt"] = std::move(copy["added_at"]);
    copy.erase("added_at");
    return spec.read(Node{&copy, nullptr});
}

template <>
struct Reader<libraries::LogoEntry> {
    static Result<libraries::LogoEntry> read(Node n) {
        using E = libraries::LogoEntry;
        // Built on the first read and shared by all later ones.
        static const RecordSpec<E> spec("LogoEntry", {
                                                         required("id", &E::id),
                                                         required("name", &E::name),
                                                         required("filename", &E::filename),
                                                         required("addedAt", &E::added_at),
                                                     });
        return read_entry(n, spec);
    }
};

template <>
struct Reader<libraries::FontEntry> {
    static Result<libraries::FontEntry> read(Node n) {
        using E = libraries::FontEntry;
        static const RecordSpec<E> spec("FontEntry", {
                                                         required("id", &E::id),
                                                         required("name", &E::name),
                                                         required("family", &E::family),
                                                         required("filename", &E::filename),
                                                         required("addedAt", &E::added_at),
                                                     });
        return read_entry(n, spec);
    }
};

}  // namespace vel::json

namespace vel::libraries {

using workspace::IoError;

const json::RecordSpec<LogosManifest>& LogosManifest::record_spec() {
    static const json::RecordSpec<LogosManifest> spec("LogosManifest", {json::required("logos", &LogosManifest::logos)},
                                                      {.reject_duplicates = true});
    return spec;
}

const json::RecordSpec<FontsManifest>& FontsManifest::record_spec() {
    // "styledNames" may be absent and then reads as false, whereas a manifest without "fonts" is
    // an error.
    static const json::RecordSpec<FontsManifest> spec(
        "FontsManifest",
        {json::required("fonts", &FontsManifest::fonts), json::defaulted("styledNames", &FontsManifest::styled_names, false)},
        {.reject_duplicates = true});
    return spec;
}

// The keys are written in the order of these assignments, since the ordered JSON type keeps
// insertion order.
json::Ordered to_json(const LogoEntry& e) {
    json::Ordered o = json::Ordered::object();
    o["id"] = e.id;
    o["name"] = e.name;
    o["filename"] = e.filename;
    o["addedAt"] = e.added_at;
    return o;
}

json::Ordered to_json(const FontEntry& e) {
    json::Ordered o = json::Ordered::object();
    o["id"] = e.id;
    o["name"] = e.name;
    o["family"] = e.family;
    o["filename"] = e.filename;
    o["addedAt"] = e.added_at;
    return o;
}

namespace {

std::string pretty(const json::Ordered& v) {
    // Invalid UTF-8 in a name is written as the replacement character; the library's default
    // handler would throw and stop the save.
    return v.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

std::string serialize(const LogosManifest& m) {
    json::Ordered list = json::Ordered::array();
    for (const auto& e : m.logos) list.push_back(to_json(e));
    json::Ordered doc = json::Ordered::object();
    doc["logos"] = std::move(list);
    return pretty(doc);
}

std::string serialize(const FontsManifest& m) {
    json::Ordered list = json::Ordered::array();
    for (const auto& e : m.fonts) list.push_back(to_json(e));
    json::Ordered doc = json::Ordered::object();
    doc["fonts"] = std::move(list);
    doc["styledNames"] = m.styled_names;
    return pretty(doc);
}

Result<LogosManifest> parse_logos_manifest(std::string_view text) { return json::parse_as<LogosManifest>(text); }
Result<FontsManifest> parse_fonts_manifest(std::string_view text) { return json::parse_as<FontsManifest>(text); }

Result<std::filesystem::path> logos_dir(const shell::AppHandle& app) {
    auto base = app.app_data_dir();
    if (!base) return err(fmt::format("Could not resolve app_data_dir: {}", base.error()));
    std::filesystem::path dir = *base / "logos";
    struct stat st;
    // The folder is created on first use, so callers can build paths in it without preparing
    // anything.
    if (::stat(dir.c_str(), &st) != 0) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec) return err(fmt::format("Could not create logos dir: {}", os_error_text(ec.value())));
    }
    return dir;
}

Result<std::filesystem::path> fonts_dir(const shell::AppHandle& app) {
    auto base = app.app_data_dir();
    if (!base) return err(fmt::format("Failed to resolve app data dir: {}", base.error()));
    std::filesystem::path dir = *base / "fonts";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // Something other than a folder at the path is "File exists", whatever
    // the library reports for it.
    struct stat st;
    // Runs after the creation attempt and overrides its error code, so this case reads the same on
    // every platform.
    if (::stat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ec = std::make_error_code(std::errc::file_exists);
    if (ec) return err(fmt::format("Create fonts dir: {}", os_error_text(ec.value())));
    return dir;
}

namespace {

// Nothing when the manifest file is absent (any metadata failure); else its
// text or the load error.
Result<std::optional<std::string>> read_manifest_text(const std::filesystem::path& path) {
    struct stat st;
    // An empty optional inside a successful result means "no manifest yet", which the loaders tell
    // apart from a failed read.
    if (::stat(path.c_str(), &st) != 0) return std::optional<std::string>();
    // Capped at the same limit that check_manifest_size applies when saving.
    auto r = workspace::read_text_file(path.string(), kMaxManifestBytes);
    if (auto* e = std::get_if<IoError>(&r)) return err(fmt::format("Read manifest: {}", e->text()));
    return std::optional<std::string>(std::move(std::get<std::string>(r)));
}

}  // namespace

Result<LogosManifest> load_logos_manifest(const shell::AppHandle& app) {
    VEL_TRY(auto dir, logos_dir(app));
    VEL_TRY(auto text, read_manifest_text(dir / "logos.json"));
    // A library that was never saved loads as an empty one.
    if (!text) return LogosManifest{};
    auto m = parse_logos_manifest(*text);
    // A damaged manifest is an error and not an empty library; otherwise a load followed by a save
    // would replace its entries.
    if (!m) return err(fmt::format("Parse manifest: {}", m.error()));
    return m;
}

Result<FontsManifest> load_fonts_manifest(const shell::AppHandle& app) {
    VEL_TRY(auto dir, fonts_dir(app));
    VEL_TRY(auto text, read_manifest_text(dir / "fonts.json"));
    if (!text) return FontsManifest{};
    auto m = parse_fonts_manifest(*text);
    if (!m) return err(fmt::format("Parse manifest: {}", m.error()));
    return m;
}

namespace {

// Refuses text the manifest reader would refuse, before anything is written.
Result<void> check_manifest_size(const std::string& text) {
    // A text of exactly the limit is still accepted.
    if (text.size() > kMaxManifestBytes)
        return err(fmt::format("Write manifest: the manifest would be larger than {} bytes, more than can be read back",
                               kMaxManifestBytes));
    return {};
}

}  // namespace

Result<void> check_name_length(std::string_view name, std::string_view what) {
    std::size_t chars = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: "é" is the two bytes C3 A9
    // and counts as one character. The limit is therefore in code points, not bytes.
    for (unsigned char c : name) chars += (c & 0xC0) != 0x80;  // lead bytes only
    if (chars > kMaxNameChars)
        return err(fmt::format("{} name is too long (at most {} characters)", what, kMaxNameChars));
    return {};
}

Result<void> save_logos_manifest(const shell::AppHandle& app, const LogosManifest& m) {
    VEL_TRY(auto dir, logos_dir(app));
    const std::string text = serialize(m);
    // Must come before write_atomic, so that a refused save leaves the previous manifest in place.
    VEL_CHECK(check_manifest_size(text));
    auto r = workspace::write_atomic((dir / "logos.json").string(), text);
    if (!r) return err(fmt::format("Write manifest: {}", r.error()));
    return {};
}

Result<void> save_fonts_manifest(const shell::AppHandle& app, const FontsManifest& m) {
    VEL_TRY(auto dir, fonts_dir(app));
    const std::string text = serialize(m);
    VEL_CHECK(check_manifest_size(text));
    auto r = workspace::write_atomic((dir / "fonts.json").string(), text);
    if (!r) return err(fmt::format("Write manifest: {}", r.error()));
    return {};
}

// The mutex is created on first use, which C++ makes thread-safe for local statics. Logos and
// fonts have separate locks, so work on one library does not wait for the other.
std::mutex& logos_manifest_lock() {
    static std::mutex m;
    return m;
}

std::mutex& fonts_manifest_lock() {
    static std::mutex m;
    return m;
}

std::string hash_file_bytes(std::span<const std::uint8_t> bytes) {
    imaging::SipHasher13 h;
    // The length goes in ahead of the content, so the result differs from siphash13 over the same
    // bytes; dropping it would change every identifier.
    h.write_u64_le(bytes.size());
    h.write(bytes);
    // Zero-padded to 16 hex digits, so all identifiers have equal length: 0xabc becomes
    // "0000000000000abc".
    return fmt::format("{:016x}", h.finish());
}

std::uint64_t now_seconds() {
    const auto d = std::chrono::system_clock::now().time_since_epoch();
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(d).count();
    // A clock set before 1970 gives a negative count, which would turn into a huge number when
    // made unsigned.
    return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

// Accepts a file name only if it is a plain stem plus a listed extension and the id is the prefix
// followed by that same stem. With the prefix "logo-", the id "logo-ab12" matches "ab12.png".
bool valid_asset_name(std::string_view filename, std::string_view id, std::string_view id_prefix,
                      std::initializer_list<std::string_view> extensions) {
    // Splits at the last dot, so "a.b.png" has the stem "a.b", which the letter and digit test
    // below refuses.
    const size_t dot = filename.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view stem = filename.substr(0, dot), ext = filename.substr(dot + 1);
    bool ext_ok = false;
    // The comparison is case-sensitive: "PNG" does not match a listed "png".
    for (std::string_view e : extensions) ext_ok = ext_ok || ext == e;
    if (!ext_ok || stem.empty()) return false;
    // Letters and digits alone leave no room for a slash or a dot, so the name cannot point
    // outside its folder.
    for (char c : stem)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    // The size test keeps prefix and stem from overlapping: with the prefix "aa" and the stem
    // "ab", the id "aab" passes both other tests but has 3 characters instead of 4.
    return id.size() == id_prefix.size() + stem.size() && id.starts_with(id_prefix) && id.ends_with(stem);
}

}  // namespace vel::libraries
