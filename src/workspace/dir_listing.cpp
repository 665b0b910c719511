#include "workspace/dir_listing.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <memory>

namespace vel::workspace {

std::variant<std::vector<DirEntry>, IoError> list_dir(const std::string& dir) {
    struct Close {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    std::unique_ptr<DIR, Close> d(::opendir(dir.c_str()));
    if (!d) return IoError::os(errno);
    std::vector<DirEntry> out;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(d.get());
        if (!e) {
            // A failed read ends the listing: the position in the stream is lost.
            if (errno != 0) out.push_back(DirEntry{{}, IoError::os(errno)});
            break;
        }
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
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

}  // namespace vel::workspace
