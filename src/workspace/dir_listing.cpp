/*
 * Reads one folder into entries, tells what kind of thing a path is, and turns displayed path text
 * back into on-disk bytes. The last of these leans on the other two: it walks the text component
 * by component, stats what it has built so far, and lists the enclosing folder only when the
 * written name is absent. Read errors travel as values in the results.
 */
#include "workspace/dir_listing.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <memory>

#include "workspace/path_text.h"

namespace vel::workspace {

std::variant<std::vector<DirEntry>, IoError> list_dir(const std::string& dir) {
    struct Close {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    std::unique_ptr<DIR, Close> d(::opendir(dir.c_str()));
    if (!d) return IoError::os(errno);
    std::vector<DirEntry> out;
    for (;;) {
        // readdir returns null both at the end and on failure; only errno tells them apart, so it
        // must be cleared before each call.
        errno = 0;
        const dirent* e = ::readdir(d.get());
        if (!e) {
            // A failed read ends the listing: the position in the stream is lost.
            if (errno != 0) out.push_back(DirEntry{{}, IoError::os(errno)});
            break;
        }
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        // Checked before the push, so a result holds at most 1,000,000 names plus one closing
        // error entry.
        if (out.size() >= kMaxDirEntries) {
            out.push_back(DirEntry{{}, IoError::other("too many entries in the folder")});
            break;
        }
        out.push_back(DirEntry{std::string(name), std::nullopt});
    }
    return out;
}

Kind kind_of(const std::string& path, int* error) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (error) *error = errno;
        return Kind::Missing;
    }
    if (error) *error = 0;
    if (S_ISREG(st.st_mode)) return Kind::File;
    if (S_ISDIR(st.st_mode)) return Kind::Dir;
    return Kind::Other;
}

std::string real_bytes_of(std::string_view listed, const Lister& lister) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    if (listed.find(kReplacement) == std::string_view::npos) return std::string(listed);
    std::string out;  // the components done so far, each with its "/"
    for (size_t start = 0;;) {
        const size_t slash = listed.find('/', start);
        const std::string_view comp = listed.substr(start, slash == std::string_view::npos ? slash : slash - start);
        std::string real(comp);
        // A name that really contains U+FFFD exists as written and needs no lookup.
        if (comp.find(kReplacement) != std::string_view::npos && kind_of(out + real) == Kind::Missing) {
            const auto listing = lister(out.empty() ? "." : out);
            if (const auto* entries = std::get_if<std::vector<DirEntry>>(&listing)) {
                const DirEntry* match = nullptr;
                size_t matches = 0;
                for (const auto& e : *entries)
                    if (!e.error && lossy_utf8(e.name) == comp) match = &e, ++matches;
                // The names "a" + FF and "a" + FE both list as the same text, giving matches = 2;
                // neither is picked, since a guess could open the wrong file.
                if (matches == 1) real = match->name;
            }
        }
        out += real;
        if (slash == std::string_view::npos) return out;
        out += '/';
        start = slash + 1;
    }
}

}  // namespace vel::workspace
