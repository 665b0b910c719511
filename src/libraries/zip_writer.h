// A small deterministic zip writer: every entry Deflate-compressed at zlib's
// default level, all with one DOS date and time, no folder entries, no extra
// fields. Bundles stay far below the sizes that would need Zip64.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace vel::libraries {

class ZipWriter {
public:
    // Writes to an open descriptor (not closed here). `when` is given in UTC.
    ZipWriter(int fd, std::time_t when);

    Result<void> add(std::string_view name, std::span<const std::uint8_t> bytes);
    Result<void> add(std::string_view name, std::string_view text) {
        return add(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
    // Writes the central directory and its end record.
    Result<void> finish();

private:
    struct Written {
        std::string name;
        std::uint32_t crc, compressed, size, offset;
    };
    Result<void> put(const std::string& bytes);

    int fd_;
    std::uint16_t dos_time_ = 0, dos_date_ = 0;
    std::uint64_t offset_ = 0;
    std::vector<Written> written_;
};

}  // namespace vel::libraries
