// Whole-file reads for photo readers: one read into memory, size-capped.
// Photos are never memory-mapped: a file truncated while mapped (an unplugged
// or network drive) would raise SIGBUS and end the process.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dng_walk/tiff_reader.h"

namespace vel::metadata {

// Larger files are refused rather than read.
inline constexpr std::uint64_t kMaxPhotoFileBytes = 1ull << 30;

// Memory for a file's bytes, not zero-filled. Large buffers are anonymous
// mappings that ask for transparent huge pages: faulting in 60 MB page by
// page costs far more than reading it.
class ByteBuffer {
public:
    explicit ByteBuffer(std::size_t capacity);
    ~ByteBuffer();
    ByteBuffer(ByteBuffer&& o) noexcept;
    ByteBuffer& operator=(ByteBuffer&& o) noexcept;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    std::uint8_t* data() const { return data_; }
    std::size_t capacity() const { return capacity_; }

private:
    void release();
    std::uint8_t* data_ = nullptr;
    std::size_t capacity_ = 0;
    bool mapped_ = false;
};

class FileBytes {
public:
    FileBytes(ByteBuffer buffer, std::size_t size) : buffer_(std::move(buffer)), size_(size) {}
    std::span<const std::uint8_t> bytes() const { return {buffer_.data(), size_}; }
    std::size_t size() const { return size_; }

private:
    ByteBuffer buffer_;
    std::size_t size_ = 0;
};

// The file's bytes; nothing when it cannot be opened or read, or holds more
// than `cap` bytes.
std::optional<FileBytes> read_file_bytes(const std::string& path,
                                         std::uint64_t cap = kMaxPhotoFileBytes);

// A file read only where it is looked at: positioned reads of whole blocks
// into a reserved address range as large as the file, so that a metadata
// reader touches kilobytes of a 60 MB raw file instead of copying all of it.
// The range is anonymous memory (the file itself is never mapped).
class LazyFile final : public tiff::LazyBytes {
public:
    // Nothing when the file cannot be opened, is not a regular file, or
    // holds more than `cap` bytes.
    // `block` is the unit of reading (a reader that looks at a few spots of
    // the file's head reads less with a small one).
    static std::optional<LazyFile> open(const std::string& path,
                                        std::uint64_t cap = kMaxPhotoFileBytes,
                                        std::size_t block = std::size_t(64) << 10);
    ~LazyFile();
    LazyFile(LazyFile&& o) noexcept;
    LazyFile& operator=(LazyFile&&) = delete;
    LazyFile(const LazyFile&) = delete;
    LazyFile& operator=(const LazyFile&) = delete;

    // The whole file; only ensured ranges hold its bytes.
    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
    std::size_t size() const { return size_; }

    void ensure(const std::uint8_t* p, std::size_t len) const override;
    void ensure_range(std::uint64_t offset, std::uint64_t len) const;
    // A read failed or came up short (the file shrank): ensured bytes may be
    // wrong, so the caller must not trust what it read.
    bool failed() const { return failed_; }

    // Every byte once, front to back, through a small reused buffer (the
    // lazy blocks are left alone): f(text, base, limit) sees the file from
    // offset `base` and decides positions before `limit`; the text holds
    // `overlap` bytes past `limit` unless it ends the file, and those bytes
    // come again at the start of the next call. False when a read fails or
    // the file no longer holds size() bytes.
    template <class F>
    bool stream(std::size_t overlap, F&& f, std::size_t chunk_bytes = std::size_t(1) << 20) const;

private:
    LazyFile(int fd, std::size_t size, std::uint8_t* data, std::size_t block);
    bool read_at(std::uint8_t* dst, std::uint64_t offset, std::size_t len) const;

    int fd_ = -1;
    std::size_t size_ = 0;
    std::uint8_t* data_ = nullptr;
    std::size_t block_ = 0;
    mutable std::vector<bool> loaded_;
    mutable bool failed_ = false;
};

template <class F>
bool LazyFile::stream(std::size_t overlap, F&& f, std::size_t chunk_bytes) const {
    std::vector<std::uint8_t> buf(overlap + chunk_bytes);
    std::size_t carried = 0;
    std::uint64_t base = 0;
    for (std::uint64_t off = 0; off < size_;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_bytes, size_ - off));
        if (!read_at(buf.data() + carried, off, want)) return false;
        off += want;
        const std::size_t total = carried + want;
        const std::size_t limit = off == size_ ? total : total - std::min(overlap, total);
        f(std::span<const std::uint8_t>(buf.data(), total), base, limit);
        std::memmove(buf.data(), buf.data() + limit, total - limit);
        carried = total - limit;
        base += limit;
    }
    return true;
}

}  // namespace vel::metadata
