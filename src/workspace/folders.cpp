/*
 * Looks at folders and turns what it finds into lists and words for the interface. The listing
 * functions share one pattern: get entries from the given lister, give up quietly on a folder that
 * cannot be opened, skip unreadable entries, then stat the joined path to learn its kind. Those
 * stats use the raw name bytes; conversion to valid UTF-8 is kept for the output, because
 * converted text may no longer name the file.
 */
#include "workspace/folders.h"

#include <dirent.h>
#include <errno.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "workspace/path_text.h"

namespace vel::workspace {

json::Ordered DirectoryEntry::to_json() const {
    json::Ordered o = json::Ordered::object();
    o["name"] = name;
    o["path"] = path;
    o["image_count"] = image_count;
    o["has_children"] = has_children;
    return o;
}

namespace {

// Points into `listing`, so callers keep that in a named variable while they iterate; null when
// the folder could not be opened.
const std::vector<DirEntry>* entries_of(const std::variant<std::vector<DirEntry>, IoError>& listing) {
    return std::get_if<std::vector<DirEntry>>(&listing);
}

// The two name tests come first so that other files cost no stat. Links to regular files count, as
// kind_of follows them.
bool is_photo_file(const std::string& dir, const std::string& name) {
    return !is_companion_name(name) && has_photo_extension(name) && kind_of(join_path(dir, name)) == Kind::File;
}

// mkdir -p with 0777 before the umask; errors are left to the caller's next step.
void create_dirs(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path), ec);
}

}  // namespace

std::vector<std::string> list_images(shell::AppHandle& app, const std::string& folder, const Lister& lister) {
    (void)app.allow_directory(folder, false);
    const std::string hidden = join_path(folder, ".velmorant");
    create_dirs(hidden);
    (void)app.allow_directory(hidden, false);

    std::vector<std::string> out;
    const auto listing = lister(folder);
    const auto* entries = entries_of(listing);
    if (!entries) return out;
    for (const auto& e : *entries) {
        if (e.error) continue;
        if (is_photo_file(folder, e.name)) out.push_back(lossy_utf8(join_path(folder, e.name)));
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<DirectoryEntry> list_directories(const std::string& parent, const Lister& lister) {
    struct Item {
        std::string key;  // lower-cased name
        DirectoryEntry entry;
    };
    std::vector<Item> items;
    const auto listing = lister(parent);
    const auto* entries = entries_of(listing);
    if (!entries) return {};
    for (const auto& e : *entries) {
        if (e.error || e.name.empty() || e.name.front() == '.') continue;
        const std::string dir = join_path(parent, e.name);
        if (kind_of(dir) != Kind::Dir) continue;
        DirectoryEntry d{lossy_utf8(e.name), lossy_utf8(dir), 0, false};
        // A second listing for each sub-folder. If it fails, the folder still appears, with no
        // photos and no children.
        const auto inner = lister(dir);
        if (const auto* children = entries_of(inner)) {
            for (const auto& c : *children) {
                if (c.error) continue;
                const Kind k = kind_of(join_path(dir, c.name));
                if (k == Kind::Dir && c.name.front() != '.') d.has_children = true;
                // Same tests as is_photo_file, but with the kind already fetched above, which
                // saves a second stat.
                if (k == Kind::File && !is_companion_name(c.name) && has_photo_extension(c.name)) ++d.image_count;
            }
        }
        // Braced initialisers are evaluated left to right, so the key is built from d.name before
        // d is moved away. "Photos" and "photos" share a key and keep their listing order in the
        // stable sort.
        items.push_back(Item{unicode_lower(d.name), std::move(d)});
    }
    // std::string compares as unsigned bytes, a prefix first: UTF-8 byte order.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
    std::vector<DirectoryEntry> out;
    out.reserve(items.size());
    for (auto& i : items) out.push_back(std::move(i.entry));
    return out;
}

RootPlaces system_root_places() {
    RootPlaces p;
    if (const char* home = std::getenv("HOME")) p.home = home;
    std::string user;
    if (const char* u = std::getenv("USER"); u && *u) {
        user = u;
    } else if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name) {
        // Copied at once, since getpwuid returns storage that later calls may overwrite.
        user = pw->pw_name;
    }
    // A slash in the name would lead to a deeper folder than intended, so such a name adds no
    // media roots and only /mnt is left.
    if (!user.empty() && user.find('/') == std::string::npos) {
        p.mount_roots.push_back("/media/" + user);
        p.mount_roots.push_back("/run/media/" + user);
    }
    p.mount_roots.push_back("/mnt");
    return p;
}

std::vector<DirectoryEntry> navigator_roots(const RootPlaces& places, const Lister& lister) {
    std::vector<DirectoryEntry> out;
    if (places.home) {
        const std::string home = lossy_utf8(*places.home);
        // Zero photos and true for has_children are fixed values here and for the volumes below,
        // not findings: looking inside would cost one more listing for each folder.
        out.push_back(DirectoryEntry{std::string(last_component(home)), home, 0, true});
    }
    for (const auto& root : places.mount_roots) {
        const auto listing = lister(root);
        const auto* entries = entries_of(listing);
        if (!entries) continue;
        for (const auto& e : *entries) {
            if (e.error) continue;
            const std::string path = join_path(root, e.name);
            if (kind_of(path) != Kind::Dir) continue;
            out.push_back(DirectoryEntry{lossy_utf8(e.name), lossy_utf8(path), 0, true});
        }
    }
    return out;
}

std::string classify_folder_error(const IoError& e) {
    if (e.is(ENOENT) || e.is(ENOTDIR)) return "missing";
    if (e.is(EPERM)) return "denied";
    return "unreadable";
}

std::string folder_check_of(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return classify_folder_error(IoError::os(errno));
    if (!S_ISDIR(st.st_mode)) return "missing";
    struct Close {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    std::unique_ptr<DIR, Close> d(::opendir(path.c_str()));
    if (!d) return classify_folder_error(IoError::os(errno));
    // Opening can succeed where reading fails, so one entry is read as a trial. A null with errno
    // still 0 is the end of the folder, not an error.
    errno = 0;
    if (!::readdir(d.get()) && errno != 0) return classify_folder_error(IoError::os(errno));
    return "ok";
}

std::string real_path_of(const std::string& path) {
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    // With a null buffer realpath allocates the result with malloc, hence the deleter that calls
    // free.
    std::unique_ptr<char, Free> resolved(::realpath(path.c_str(), nullptr));
    if (!resolved) return path;
    return lossy_utf8(resolved.get());
}

// Also false when stat fails for another reason, such as a parent folder that may not be searched.
bool path_exists(const std::string& path) { return kind_of(path) != Kind::Missing; }

bool path_is_dir(const std::string& path) { return kind_of(path) == Kind::Dir; }

}  // namespace vel::workspace
