// Whole-file reads for photo readers: one read into memory, size-capped.
// Photos are never memory-mapped: a file truncated while mapped (an unplugged
// or network drive) would raise SIGBUS and end the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace vel::metadata {

// Larger files are refused rather than read.
inline constexpr std::uint64_t kMaxPhotoFileBytes = 1ull << 30;

class FileBytes {
public:
    FileBytes() = default;
    FileBytes(std::unique_ptr<std::uint8_t[]> data, std::size_t size)
        : data_(std::move(data)), size_(size) {}
    std::span<const std::uint8_t> bytes() const { return {data_.get(), size_}; }
    std::size_t size() const { return size_; }

private:
    std::unique_ptr<std::uint8_t[]> data_;  // not zero-filled before the read
    std::size_t size_ = 0;
};

// The file's bytes; nothing when it cannot be opened or read, or holds more
// than `cap` bytes.
std::optional<FileBytes> read_file_bytes(const std::string& path,
                                         std::uint64_t cap = kMaxPhotoFileBytes);

}  // namespace vel::metadata
