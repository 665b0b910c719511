#include "libraries/asset_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "imaging/base64.h"
#include "common/os_error.h"
#include "workspace/path_text.h"

namespace vel::libraries {

Result<void> write_file_in_place(const std::string& path, std::span<const std::uint8_t> bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return err(os_error_text(errno));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            ::close(fd);
            return err(os_error_text(e));
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) return err(os_error_text(errno));
    return {};
}

namespace {

bool valid_utf8(std::string_view s) { return workspace::lossy_utf8(s) == s; }

}  // namespace

std::optional<std::string_view> path_file_name(std::string_view path) {
    const std::string_view name = workspace::last_component(path);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return name;
}

std::string lowered_extension(std::string_view path) {
    auto name = path_file_name(path);
    if (!name) return {};
    const std::string_view ext = workspace::name_extension(*name);
    if (ext.empty() || !valid_utf8(ext)) return {};
    return workspace::unicode_lower(ext);
}

std::string data_url(std::string_view media_type, std::span<const std::uint8_t> bytes) {
    std::string out = "data:";
    out += media_type;
    out += ";base64,";
    out += imaging::base64_encode(bytes);
    return out;
}

}  // namespace vel::libraries
