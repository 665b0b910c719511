#include "geometry/metadata/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vel::metadata {

std::optional<FileBytes> read_file_bytes(const std::string& path, std::uint64_t cap) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const std::uint64_t expected = static_cast<std::uint64_t>(st.st_size);
    if (expected > cap) return std::nullopt;
    // One byte of slack shows a file that grew since fstat; it is read anew
    // with the true size unless it passes the cap.
    std::size_t capacity = static_cast<std::size_t>(expected) + 1;
    auto buf = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[capacity]);
    std::size_t got = 0;
    for (;;) {
        if (got == capacity) {
            if (capacity > cap) return std::nullopt;
            std::size_t bigger = capacity * 2 > cap + 1 ? static_cast<std::size_t>(cap) + 1
                                                        : capacity * 2;
            auto next = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[bigger]);
            std::memcpy(next.get(), buf.get(), got);
            buf = std::move(next);
            capacity = bigger;
        }
        ssize_t r = ::read(fd, buf.get() + got, capacity - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    if (got > cap) return std::nullopt;
    return FileBytes(std::move(buf), got);
}

}  // namespace vel::metadata
