/*
 * Stores, finds and deletes edit results in the cache folder, keyed by stem and action. Saving,
 * lookup and discarding all get their path from paid_edit_file, so the name check applies to each
 * of them.
 */
#include "imaging/paid_edits.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "codec/decode.h"
#include "common/base64.h"
#include "imaging/cache_paths.h"

namespace vel::imaging {
namespace {

// Names come from the page: they must stay one plain file-name component.
bool safe_part(const std::string& s) {
    if (s == "." || s == "..") return false;
    // The explicit length of 3 keeps the NUL in the search set; without it the text would end
    // before that character.
    return s.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

}  // namespace

std::optional<std::filesystem::path> paid_edit_file(const std::string& stem, const std::string& action) {
    if (!safe_part(stem) || !safe_part(action)) return std::nullopt;
    return cache_folder() / fmt::format("edit-paid-{}-{}.jpg", stem, action);
}

Result<std::string> save_paid_edit(const std::string& stem, const std::string& action,
                                   const std::string& jpeg_base64) {
    const auto file = paid_edit_file(stem, action);
    // Names the stem if that is the bad part, otherwise the action.
    if (!file) return err(fmt::format("bad name: {}", lossy_utf8(safe_part(stem) ? action : stem)));
    // Decoding comes before the open, which truncates, so bad base64 leaves an earlier result
    // untouched.
    auto decoded = base64_decode_strict(jpeg_base64);
    if (!decoded) return err(fmt::format("bad base64: {}", decoded.error()));
    const auto& bytes = *decoded;
    // O_NOFOLLOW: a link planted under the name is refused, not written through.
    const int fd = ::open(file->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return err(fmt::format("write failed: {}", codec::os_error_text(errno)));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so EIO stands in for it. The code is saved
            // before close can overwrite errno.
            const int e = n < 0 ? errno : EIO;
            ::close(fd);
            return err(fmt::format("write failed: {}", codec::os_error_text(e)));
        }
        done += std::size_t(n);
    }
    if (::close(fd) != 0) return err(fmt::format("write failed: {}", codec::os_error_text(errno)));
    return path_text(*file);
}

std::optional<std::string> paid_edit_path(const std::string& stem, const std::string& action) {
    const auto file = paid_edit_file(stem, action);
    if (!file || !status_readable(*file)) return std::nullopt;
    return path_text(*file);
}

void discard_paid_edit(const std::string& stem, const std::string& action) {
    // The unlink result is ignored, so discarding a missing file does nothing.
    if (const auto file = paid_edit_file(stem, action)) ::unlink(file->c_str());
}

}  // namespace vel::imaging
