#include "geometry/metadata/file_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace vel::metadata {

namespace {
constexpr std::size_t kMapThreshold = std::size_t(2) << 20;
}

ByteBuffer::ByteBuffer(std::size_t capacity) : capacity_(capacity) {
    if (capacity >= kMapThreshold) {
        void* p = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
            ::madvise(p, capacity, MADV_HUGEPAGE);  // a hint; refusal is fine
            data_ = static_cast<std::uint8_t*>(p);
            mapped_ = true;
            return;
        }
    }
    data_ = new (std::nothrow) std::uint8_t[capacity == 0 ? 1 : capacity];
    if (!data_) capacity_ = 0;
}

ByteBuffer::~ByteBuffer() { release(); }

ByteBuffer::ByteBuffer(ByteBuffer&& o) noexcept
    : data_(o.data_), capacity_(o.capacity_), mapped_(o.mapped_) {
    o.data_ = nullptr;
    o.capacity_ = 0;
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& o) noexcept {
    if (this != &o) {
        release();
        data_ = o.data_;
        capacity_ = o.capacity_;
        mapped_ = o.mapped_;
        o.data_ = nullptr;
        o.capacity_ = 0;
    }
    return *this;
}

void ByteBuffer::release() {
    if (!data_) return;
    if (mapped_) ::munmap(data_, capacity_);
    else delete[] data_;
    data_ = nullptr;
}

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
    ByteBuffer buf(capacity);
    if (!buf.data()) return std::nullopt;
    std::size_t got = 0;
    for (;;) {
        if (got == capacity) {
            if (capacity > cap) return std::nullopt;
            std::size_t bigger = capacity * 2 > cap + 1 ? static_cast<std::size_t>(cap) + 1
                                                        : capacity * 2;
            ByteBuffer next(bigger);
            if (!next.data()) return std::nullopt;
            std::memcpy(next.data(), buf.data(), got);
            buf = std::move(next);
            capacity = bigger;
        }
        ssize_t r = ::read(fd, buf.data() + got, capacity - got);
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
