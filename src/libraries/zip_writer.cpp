/*
 * Builds a zip archive front to back on a descriptor, without seeking. Each add compresses its
 * input in memory, writes a local header and the data, and remembers the checksum, sizes and
 * offset. Finishing turns those records into the central directory, so it must come once, after
 * the last add. The running offset starts at zero, so the descriptor should stand at the start of
 * an empty file.
 */
#include "libraries/zip_writer.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>

#include <fmt/format.h>

#include "common/os_error.h"

namespace vel::libraries {
namespace {

constexpr std::uint64_t kZip32Limit = 0xFFFFFFFFull;

// Writes the low 16 bits, low byte first: 0x1234 becomes 34 12.
void put_le16(std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put_le32(std::string& s, std::uint32_t v) {
    put_le16(s, v & 0xFFFF);
    put_le16(s, v >> 16);
}

// Negative window bits give a raw Deflate stream without zlib's header and checksum, as zip
// entries require. deflateBound sizes the buffer so that one Z_FINISH call can complete; empty
// input still yields a short valid stream.
Result<std::string> deflate_raw(std::span<const std::uint8_t> in) {
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return err("Could not start the compressor");
    std::string out(deflateBound(&z, static_cast<uLong>(in.size())), '\0');
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int r = deflate(&z, Z_FINISH);
    // Taken before deflateEnd, which runs ahead of the result check so that failure frees the
    // state too.
    const size_t produced = z.total_out;
    deflateEnd(&z);
    if (r != Z_STREAM_END) return err("Compression failed");
    out.resize(produced);
    return out;
}

}  // namespace

// Clamps the time to what the format can hold: earlier dates become 1980-01-01 00:00:00, later
// ones 2107-12-31 23:59:58.
ZipWriter::ZipWriter(int fd, std::time_t when) : fd_(fd) {
    std::tm t{};
    gmtime_r(&when, &t);
    // DOS dates cover 1980 to 2107.
    if (t.tm_year < 80) {
        t = std::tm{};
        t.tm_year = 80;
        t.tm_mday = 1;
    } else if (t.tm_year > 207) {
        t = std::tm{};
        t.tm_year = 207;
        t.tm_mon = 11;
        t.tm_mday = 31;
        t.tm_hour = 23;
        t.tm_min = 59;
        t.tm_sec = 58;
    }
    // Seconds are stored halved to fit five bits. 13:45:30 gives 26624 + 1440 + 15 = 28079.
    dos_time_ = static_cast<std::uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
    // tm_year counts from 1900 and tm_mon from 0. 15 March 2024 gives (44 << 9) + (3 << 5) + 15 =
    // 22639.
    dos_date_ = static_cast<std::uint16_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

// Continues after short writes and interrupts. offset_ moves only once all bytes are out, so after
// an error the file may hold more than it says and the archive cannot be continued.
Result<void> ZipWriter::put(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return err(os_error_text(errno));
        }
        done += static_cast<size_t>(n);
    }
    offset_ += bytes.size();
    return {};
}

// Compression comes first because the header, written ahead of the data, needs the final size and
// checksum. Repeated names are not merged.
Result<void> ZipWriter::add(std::string_view name, std::span<const std::uint8_t> bytes) {
    VEL_TRY(auto data, deflate_raw(bytes));
    // Checked before any write, so a refused entry leaves the file as it was. At offset
    // 4294967000, a 10-byte name and 300 bytes of data would end at 4294967340, over the limit.
    if (bytes.size() > kZip32Limit || data.size() > kZip32Limit || offset_ > kZip32Limit ||
        offset_ + 30 + name.size() + data.size() > kZip32Limit)
        return err("The bundle is too large for a zip archive without Zip64");
    // The offset must be captured before put() advances it, as the directory has to point at the
    // local header.
    Written w{std::string(name), static_cast<std::uint32_t>(crc32_z(0, bytes.data(), bytes.size())),
              static_cast<std::uint32_t>(data.size()), static_cast<std::uint32_t>(bytes.size()),
              static_cast<std::uint32_t>(offset_)};
    std::string h;
    put_le32(h, 0x04034b50u);
    put_le16(h, 20);  // version needed: 2.0 (Deflate)
    put_le16(h, 0);   // flags
    put_le16(h, 8);   // Deflate
    put_le16(h, dos_time_);
    put_le16(h, dos_date_);
    put_le32(h, w.crc);
    put_le32(h, w.compressed);
    put_le32(h, w.size);
    put_le16(h, static_cast<std::uint32_t>(name.size()));
    put_le16(h, 0);
    h += name;
    VEL_CHECK(put(h));
    VEL_CHECK(put(data));
    // Recorded only after both writes succeed.
    written_.push_back(std::move(w));
    return {};
}

Result<void> ZipWriter::finish() {
    const std::uint64_t start = offset_;
    std::string cd;
    for (const Written& w : written_) {
        put_le32(cd, 0x02014b50u);
        put_le16(cd, (3 << 8) | 20);  // made by: Unix, 2.0
        put_le16(cd, 20);
        put_le16(cd, 0);
        put_le16(cd, 8);
        put_le16(cd, dos_time_);
        put_le16(cd, dos_date_);
        put_le32(cd, w.crc);
        put_le32(cd, w.compressed);
        put_le32(cd, w.size);
        put_le16(cd, static_cast<std::uint32_t>(w.name.size()));
        put_le16(cd, 0);  // extra
        put_le16(cd, 0);  // comment
        put_le16(cd, 0);  // disk
        put_le16(cd, 0);  // internal attributes
        // The Unix mode sits in the upper 16 bits, giving 0x81A40000.
        put_le32(cd, 0100644u << 16);  // a regular file, rw-r--r--
        put_le32(cd, w.offset);
        cd += w.name;
    }
    // The end record counts entries in 16 bits, so 65535 is the most it can state.
    if (written_.size() > 0xFFFF || start + cd.size() > kZip32Limit)
        return err("The bundle is too large for a zip archive without Zip64");
    std::string end;
    put_le32(end, 0x06054b50u);
    put_le16(end, 0);
    put_le16(end, 0);
    // Entries on this disk, then in total; they are equal because there is only one disk.
    put_le16(end, static_cast<std::uint32_t>(written_.size()));
    put_le16(end, static_cast<std::uint32_t>(written_.size()));
    put_le32(end, static_cast<std::uint32_t>(cd.size()));
    put_le32(end, static_cast<std::uint32_t>(start));
    put_le16(end, 0);
    VEL_CHECK(put(cd + end));
    return {};
}

}  // namespace vel::libraries
