/*
 * Opens a path, checks the file type on the open descriptor rather than on the path, and reads the
 * content into memory under a byte cap. The opener gives out a bare descriptor; the reader puts it
 * under a guard of its own at once, so its later returns all close it.
 */
#include "io/read_capped_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace vel::io {

namespace {

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

Result<int> open_regular_file(const std::string& path) {
    // c_str() ends at an embedded NUL, so the system would open a different, shorter path.
    if (path.find('\0') != std::string::npos) return err("file name contained an unexpected NUL byte");
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (f.fd < 0) return err(os_error_text(errno));
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) return err(os_error_text(errno));
    if (S_ISDIR(st.st_mode)) return err(os_error_text(EISDIR));
    if (!S_ISREG(st.st_mode)) return err(kNotRegularText);
    const int flags = ::fcntl(f.fd, F_GETFL);
    if (flags < 0 || ::fcntl(f.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return err(os_error_text(errno));
    // Clearing the guard hands the descriptor over; otherwise its destructor would close the
    // number being returned.
    const int fd = f.fd;
    f.fd = -1;
    return fd;
}

Result<std::vector<std::uint8_t>> read_regular_file(const std::string& path, std::uint64_t max_bytes) {
    VEL_TRY(const int fd, open_regular_file(path));
    Fd f{fd};
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) return err(os_error_text(errno));
    const std::uint64_t size = st.st_size > 0 ? std::uint64_t(st.st_size) : 0;
    if (size > max_bytes) return err(fmt::format("File is larger than the limit of {} bytes", max_bytes));

    std::vector<std::uint8_t> bytes(size);
    std::size_t got = 0;
    while (true) {
        if (got == bytes.size()) {
            // The file may have grown since fstat; keep reading up to the cap.
            if (bytes.size() > max_bytes) return err(fmt::format("File is larger than the limit of {} bytes", max_bytes));
            // One byte past the cap is enough to tell an oversized file from one of exactly
            // max_bytes. With a cap of 10000, a buffer of 3000 grows to 6000 and then to 10001;
            // once that is full, the check above refuses the file.
            bytes.resize(std::min<std::uint64_t>(std::max<std::size_t>(bytes.size() * 2, 4096), max_bytes + 1));
        }
        const ssize_t n = ::read(f.fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return err(os_error_text(errno));
        }
        if (n == 0) break;
        got += std::size_t(n);
    }
    if (got > max_bytes) return err(fmt::format("File is larger than the limit of {} bytes", max_bytes));
    bytes.resize(got);
    return bytes;
}

}  // namespace vel::io
