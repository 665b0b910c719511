/*
 * Brings a file's bytes into memory either whole, through read_file_bytes into a ByteBuffer, or
 * block by block through LazyFile. LazyFile reserves address space for the full size and fills
 * blocks when ensure is called, so parsers can work with plain pointers, but a block that was
 * never requested reads as zeros. Read errors met there are not returned by ensure; they set
 * failed_, which has to be checked once parsing is done. ByteBuffer and LazyFile each own their
 * memory, and moving one leaves the source with nothing to free.
 */
#include "geometry/metadata/file_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "io/read_capped_file.h"

namespace vel::metadata {

namespace {
// 2 MiB (2097152 bytes); buffers of this size or more are mapped, smaller ones come from the heap.
constexpr std::size_t kMapThreshold = std::size_t(2) << 20;
}

ByteBuffer::ByteBuffer(std::size_t capacity) : capacity_(capacity) {
    if (capacity >= kMapThreshold) {
        void* p = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
            ::madvise(p, capacity, MADV_HUGEPAGE);  // a hint; refusal is fine
            data_ = static_cast<std::uint8_t*>(p);
            // Kept because release must undo the allocation with the matching call.
            mapped_ = true;
            return;
        }
    }
    // Also reached when the mapping fails. A capacity of 0 still allocates one byte, so after
    // construction a null data_ means that memory ran out.
    data_ = new (std::nothrow) std::uint8_t[capacity == 0 ? 1 : capacity];
    if (!data_) capacity_ = 0;
}

ByteBuffer::~ByteBuffer() { release(); }

ByteBuffer::ByteBuffer(ByteBuffer&& o) noexcept
    : data_(o.data_), capacity_(o.capacity_), mapped_(o.mapped_) {
    // A null data_ turns the source's release into a no-op, so the memory is freed once.
    o.data_ = nullptr;
    o.capacity_ = 0;
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& o) noexcept {
    // Without this test, self-assignment would free the very memory it is about to keep.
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
    // munmap needs the length that was mapped, so capacity_ must not change while the mapping
    // lives.
    if (mapped_) ::munmap(data_, capacity_);
    else delete[] data_;
    data_ = nullptr;
}

std::optional<FileBytes> read_file_bytes(const std::string& path, std::uint64_t cap) {
    auto opened = io::open_regular_file(path);
    if (!opened) return std::nullopt;
    const int fd = *opened;
    // Closes the descriptor on every return from here on.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    const std::uint64_t expected = static_cast<std::uint64_t>(st.st_size);
    // Refused before any memory is taken for it.
    if (expected > cap) return std::nullopt;
    // One byte of slack shows a file that grew since fstat; it is read anew
    // with the true size unless it passes the cap.
    std::size_t capacity = static_cast<std::size_t>(expected) + 1;
    ByteBuffer buf(capacity);
    if (!buf.data()) return std::nullopt;
    std::size_t got = 0;
    for (;;) {
        // A 100-byte file gets 101 bytes and normally ends with one free. If all 101 fill, the
        // buffer doubles to 202, the bytes so far are copied over and reading carries on where it
        // stopped.
        if (got == capacity) {
            if (capacity > cap) return std::nullopt;
            // Growth stops at cap + 1: with a cap of 1000, a capacity of 600 goes to 1001, not
            // 1200. The extra byte reveals a file over the cap, which the test above then refuses.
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
            // A signal arrived before any byte was read, so the call is simply repeated.
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    if (got > cap) return std::nullopt;
    return FileBytes(std::move(buf), got);
}

// On success the descriptor stays open inside the object, because blocks are read on demand; each
// failure path after opening must close it itself.
std::optional<LazyFile> LazyFile::open(const std::string& path, std::uint64_t cap, std::size_t block) {
    auto opened = io::open_regular_file(path);
    if (!opened) return std::nullopt;
    const int fd = *opened;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) > cap) {
        ::close(fd);
        return std::nullopt;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    std::uint8_t* data = nullptr;
    // mmap refuses a length of 0, so an empty file keeps a null data_, which ensure and the
    // destructor both test for.
    if (size > 0) {
        // Address space only: pages cost memory once a block is read into them.
        void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) {
            ::close(fd);
            return std::nullopt;
        }
        data = static_cast<std::uint8_t*>(p);
    }
    // The minimum of 512 also keeps the block size from being 0, which the divisions by it rely
    // on.
    return LazyFile(fd, size, data, std::max<std::size_t>(block, 512));
}

// The flag count is rounded up to cover a short last block: 1000 bytes in blocks of 512 need (1000
// + 511) / 512 = 2.
LazyFile::LazyFile(int fd, std::size_t size, std::uint8_t* data, std::size_t block)
    : fd_(fd), size_(size), data_(data), block_(block), loaded_((size + block - 1) / block, false) {}

LazyFile::LazyFile(LazyFile&& o) noexcept
    : fd_(o.fd_),
      size_(o.size_),
      data_(o.data_),
      block_(o.block_),
      loaded_(std::move(o.loaded_)),
      failed_(o.failed_) {
    // The mapping stays at its address, so pointers into it survive the move; the cleared source
    // unmaps and closes nothing.
    o.fd_ = -1;
    o.data_ = nullptr;
    o.size_ = 0;
}

LazyFile::~LazyFile() {
    if (data_) ::munmap(data_, size_);
    if (fd_ >= 0) ::close(fd_);
}

bool LazyFile::read_at(std::uint8_t* dst, std::uint64_t offset, std::size_t len) const {
    std::size_t got = 0;
    while (got < len) {
        // pread may deliver less than asked, hence the loop, and takes its offset as an argument,
        // so blocks can be read in whatever order they are requested.
        ssize_t r = ::pread(fd_, dst + got, len - got, static_cast<off_t>(offset + got));
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (r == 0) return false;  // the file is shorter than it was
        got += static_cast<std::size_t>(r);
    }
    return true;
}

void LazyFile::ensure_range(std::uint64_t offset, std::uint64_t len) const {
    if (len == 0 || offset >= size_) return;
    // With 1000 bytes in blocks of 512, a request for 100 bytes at 500 ends at 600 and touches
    // blocks 0 and 1. If neither is loaded, one read fetches bytes 0 to 999.
    const std::uint64_t end = std::min<std::uint64_t>(size_, offset + len);
    std::size_t b = static_cast<std::size_t>(offset / block_);
    const std::size_t last = static_cast<std::size_t>((end - 1) / block_);
    while (b <= last) {
        if (loaded_[b]) {
            ++b;
            continue;
        }
        // One read for each run of missing blocks.
        std::size_t e = b;
        while (e + 1 <= last && !loaded_[e + 1]) ++e;
        const std::uint64_t from = std::uint64_t(b) * block_;
        const std::uint64_t to = std::min<std::uint64_t>(size_, std::uint64_t(e + 1) * block_);
        if (!read_at(data_ + from, from, static_cast<std::size_t>(to - from))) failed_ = true;
        // Set even when the read failed, so the range is not tried again; failed_ stays true and
        // is the only sign of it.
        for (std::size_t k = b; k <= e; ++k) loaded_[k] = true;
        b = e + 1;
    }
}

void LazyFile::ensure(const std::uint8_t* p, std::size_t len) const {
    // Pointers outside the mapping are ignored. Inside it, the distance from data_ equals the file
    // offset.
    if (!data_ || p < data_ || p >= data_ + size_) return;
    ensure_range(static_cast<std::uint64_t>(p - data_), len);
}

}  // namespace vel::metadata
