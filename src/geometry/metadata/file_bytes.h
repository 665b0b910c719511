// Whole-file reads for photo readers: one read into memory, size-capped.
// Photos are never memory-mapped: a file truncated while mapped (an unplugged
// or network drive) would raise SIGBUS and end the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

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

}  // namespace vel::metadata
