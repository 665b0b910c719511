/*
 * Describes a file from one statx call and, for regular files, its pixel size, with the extension
 * choosing between the DNG reader and the JPEG header parser. Only a failed statx gives no result
 * at all; when the dimensions cannot be found, width and height stay empty while size and time are
 * kept.
 */
#include "workspace/fingerprint.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "dng_walk/dng_walk.h"
#include "geometry/metadata/dng_dimensions.h"
#include "geometry/metadata/file_bytes.h"
#include "workspace/path_text.h"

namespace vel::workspace {

json::Ordered FileFingerprint::to_json() const {
    json::Ordered o = json::Ordered::object();
    o["file_size"] = file_size;
    // Unlike missing dimensions, an unknown time is written as "" and not as null.
    o["modified_at"] = modified_at;
    o["width"] = width ? json::Ordered(*width) : json::Ordered(nullptr);
    o["height"] = height ? json::Ordered(*height) : json::Ordered(nullptr);
    return o;
}

std::optional<FileFingerprint> file_fingerprint(const std::string& path) {
    struct statx sx;
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_TYPE | STATX_SIZE | STATX_MTIME, &sx) != 0) return std::nullopt;
    FileFingerprint fp;
    fp.file_size = sx.stx_size;
    if ((sx.stx_mask & STATX_MTIME) && sx.stx_mtime.tv_sec >= 0) fp.modified_at = std::to_string(sx.stx_mtime.tv_sec);

    // Only regular files are read: opening a FIFO would block the command thread.
    if (!(sx.stx_mask & STATX_TYPE) || !S_ISREG(sx.stx_mode)) return fp;

    // The extension is taken from the whole path, as the interface names it.
    const size_t dot = path.rfind('.');
    // For "/a.b/photo" this yields "b/photo", which is not "dng", so the file goes to the JPEG
    // parser.
    const std::string ext = unicode_lower(dot == std::string::npos ? path : path.substr(dot + 1));
    std::optional<dng::Dimensions> dims;
    if (ext == "dng") {
        dims = metadata::get_dng_full_dimensions(path);
    } else if (auto bytes = metadata::read_file_bytes(path)) {
        dims = dng::get_jpeg_dimensions(bytes->bytes());
    }
    if (dims) {
        fp.width = dims->width;
        fp.height = dims->height;
    }
    return fp;
}

}  // namespace vel::workspace
