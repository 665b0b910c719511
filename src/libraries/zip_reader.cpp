/*
 * Lists the entries of a zip archive and returns their contents, letting libarchive walk the
 * container while a small parser reads the central directory beside it. Opening pairs the headers
 * libarchive reports with directory records of the same name, and a later read picks its path by
 * the record's method. Deflate64, LZMA and XZ data is fetched by file offset and decoded in
 * memory; the rest streams through a libarchive handle kept between reads. That handle and its
 * position change inside const methods. Both paths stop at the smaller of the caller's cap and the
 * remaining budget.
 */
#include "libraries/zip_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>

#include <fmt/format.h>
#include <lzma.h>

#include "libraries/deflate64.h"
#include "common/os_error.h"

namespace vel::libraries {
namespace {

// These three methods bypass libarchive in read(). Another one handled that way needs a branch
// there and a case in check_openable().
constexpr std::uint16_t kMethodDeflate64 = 9;
constexpr std::uint16_t kMethodLzma = 14;
constexpr std::uint16_t kMethodXz = 95;

// What an LZMA or XZ decoder may allocate (its dictionary, mostly). Bundle
// entries are capped at 64 MiB, so no real one needs more; libarchive would
// let a header of a few bytes claim gigabytes.
constexpr std::uint64_t kMaxLzmaMemory = 256ull << 20;

using ArchivePtr = std::unique_ptr<archive, void (*)(archive*)>;

// The message belongs to the archive, so it is copied here, before the caller frees the handle. A
// null or empty message gives the fallback.
std::string archive_text(archive* a, const char* fallback) {
    const char* s = archive_error_string(a);
    std::string text = s && *s ? s : fallback;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();  // some texts end in a newline
    return text;
}

// Only the seekable zip reader is enabled, with no outer compression filter, so other archive
// formats fail at opening. On failure the smart pointer frees the half-opened handle.
Result<ArchivePtr> open_archive(const std::string& path) {
    ArchivePtr a(archive_read_new(), [](archive* p) { archive_read_free(p); });
    if (!a) return err("Out of memory");
    archive_read_support_format_zip_seekable(a.get());
    archive_read_support_filter_none(a.get());
    if (archive_read_open_filename(a.get(), path.c_str(), 64 * 1024) != ARCHIVE_OK)
        return err(archive_text(a.get(), "Unrecognized archive format"));
    return a;
}

// Closes the descriptor on each return path. Do not copy it: both copies would close the same
// number.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Reads exactly n bytes at an absolute offset. pread may return fewer, so the loop continues from
// `got`; end of file before n bytes counts as failure.
bool pread_all(int fd, std::uint64_t at, size_t n, std::string& out) {
    out.resize(n);
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, out.data() + got, n - got, static_cast<off_t>(at + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

// The casts to unsigned char keep bytes from 0x80 up from being sign-extended into the upper bits.
// The caller makes sure that at + 1 is inside the string.
std::uint16_t le16(const std::string& b, size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}
std::uint32_t le32(const std::string& b, size_t at) { return le16(b, at) | (std::uint32_t(le16(b, at + 2)) << 16); }

struct DirectoryRecord {
    std::string name;
    std::uint16_t flags, method;
    std::uint32_t compressed, uncompressed, local_offset;
};

// The central directory as the file states it, in local-header order (the
// order libarchive walks). Empty when it cannot be read; libarchive stays the
// judge of the archive itself, this only finds the raw Deflate64 data.
std::vector<DirectoryRecord> read_directory(int fd, std::uint64_t file_size) {
    std::vector<DirectoryRecord> out;
    // The end record is 22 bytes plus a comment of at most 65535, so it must start within the last
    // 65557 bytes.
    const std::uint64_t tail_len = std::min<std::uint64_t>(file_size, 22 + 0xFFFF);
    std::string tail;
    if (tail_len < 22 || !pread_all(fd, file_size - tail_len, tail_len, tail)) return out;
    size_t eocd = std::string::npos;
    // Searches backwards from the last position where 22 bytes still fit, so the record nearest
    // the end wins. With a 1000-byte tail the first i is 978.
    for (size_t i = tail.size() - 22 + 1; i-- > 0;)
        if (le32(tail, i) == 0x06054b50u) {
            eocd = i;
            break;
        }
    if (eocd == std::string::npos) return out;
    const std::uint32_t cd_size = le32(tail, eocd + 12), cd_offset = le32(tail, eocd + 16);
    if (cd_size == 0xFFFFFFFFu || cd_offset == 0xFFFFFFFFu) return out;  // Zip64: not needed for bundles
    // The sum is taken in 64 bits so that two large 32-bit values cannot wrap past the file-size
    // test. The 64 MiB bound limits the allocation that follows.
    if (std::uint64_t(cd_offset) + cd_size > file_size || cd_size > (64u << 20)) return out;
    std::string cd;
    if (!pread_all(fd, cd_offset, cd_size, cd)) return out;
    for (size_t p = 0; p + 46 <= cd.size();) {
        if (le32(cd, p) != 0x02014b50u) break;
        // Lengths of the name, extra field and comment that follow the 46 fixed bytes. An 8-byte
        // name with neither of the others puts the next record 54 bytes on.
        const size_t n = le16(cd, p + 28), m = le16(cd, p + 30), k = le16(cd, p + 32);
        // A cut-off record ends the list but keeps the records before it; entries without a record
        // go to libarchive.
        if (p + 46 + n + m + k > cd.size()) break;
        out.push_back({cd.substr(p + 46, n), le16(cd, p + 8), le16(cd, p + 10), le32(cd, p + 20), le32(cd, p + 24),
                       le32(cd, p + 42)});
        p += 46 + n + m + k;
    }
    // open() pairs the nth header of a name with the nth record of that name, so the order matters
    // when names repeat.
    std::stable_sort(out.begin(), out.end(),
                     [](const DirectoryRecord& a, const DirectoryRecord& b) { return a.local_offset < b.local_offset; });
    return out;
}

Error too_large(const std::string& name) { return err(fmt::format("Bundle entry {} is too large", name)); }

// TooLarge concerns the output limit, TooMuchMemory the decoder's own allocation; read() turns
// each failure into its own message.
enum class LzmaStatus { Ok, TooLarge, Damaged, TooMuchMemory };

// One LZMA (method 14: version, properties size, properties, raw stream) or
// XZ (method 95) entry, with the decoder's memory limited. `end_marker` is bit
// 1 of the entry's flags; without it the stream stops at `uncompressed` bytes.
LzmaStatus unlzma(std::uint16_t method, bool end_marker, std::uint64_t uncompressed,
                  std::span<const std::uint8_t> in, std::uint64_t max_out, std::string& out) {
    lzma_stream s = LZMA_STREAM_INIT;
    // Five property bytes followed by the uncompressed size in eight little-endian bytes.
    std::uint8_t alone[13];  // the .lzma header the decoder expects in front
    std::span<const std::uint8_t> body = in;
    lzma_ret r;
    if (method == kMethodLzma) {
        // Four bytes of version and properties size, then five of properties, must be present
        // before anything is copied.
        if (in.size() < 9 || (in[2] | in[3] << 8) != 5) return LzmaStatus::Damaged;
        std::copy(in.begin() + 4, in.begin() + 9, alone);
        // All ones means "size unknown" in this header, which makes the decoder run until the end
        // marker.
        const std::uint64_t size = end_marker ? ~std::uint64_t{0} : uncompressed;
        for (int i = 0; i < 8; ++i) alone[5 + i] = static_cast<std::uint8_t>(size >> (8 * i));
        body = in.subspan(9);
        r = lzma_alone_decoder(&s, kMaxLzmaMemory);
    } else {
        // LZMA_CONCATENATED accepts several XZ streams in a row; the decoder then reports the end
        // only under LZMA_FINISH, which the last feed uses.
        r = lzma_stream_decoder(&s, kMaxLzmaMemory, LZMA_CONCATENATED);
    }
    if (r != LZMA_OK) return LzmaStatus::Damaged;
    // Declared after the decoder has started, so its memory is released on each return below.
    struct End {
        lzma_stream* s;
        ~End() { lzma_end(s); }
    } end{&s};
    std::uint8_t buf[64 * 1024];
    // Feeds one piece; nothing while the decoder wants more of the input.
    auto feed = [&](std::span<const std::uint8_t> piece, lzma_action action) -> std::optional<LzmaStatus> {
        s.next_in = piece.data();
        s.avail_in = piece.size();
        for (;;) {
            s.next_out = buf;
            s.avail_out = sizeof buf;
            const lzma_ret rc = lzma_code(&s, action);
            const std::size_t n = sizeof buf - s.avail_out;
            // Tested before appending, so `out` never exceeds max_out and the subtraction cannot
            // wrap. With a limit of 100000 and 65536 bytes held, a piece of 40000 exceeds the
            // 34464 left.
            if (n > max_out - out.size()) return LzmaStatus::TooLarge;
            out.append(reinterpret_cast<const char*>(buf), n);
            if (rc == LZMA_STREAM_END) return LzmaStatus::Ok;
            if (rc == LZMA_MEMLIMIT_ERROR) return LzmaStatus::TooMuchMemory;
            if (rc != LZMA_OK) return LzmaStatus::Damaged;
            if (action == LZMA_RUN && s.avail_in == 0) return std::nullopt;
        }
    };
    // The built header goes in first as a separate piece. A stream that claims to end there has no
    // body, so Ok becomes Damaged.
    if (method == kMethodLzma)
        if (auto done = feed(alone, LZMA_RUN)) return *done == LzmaStatus::Ok ? LzmaStatus::Damaged : *done;
    // Under LZMA_FINISH, truncated input makes lzma_code report an error once it can make no
    // progress, which ends the loop as Damaged.
    return feed(body, LZMA_FINISH).value_or(LzmaStatus::Damaged);
}

}  // namespace

// Defined here because the header only forward-declares `archive`.
void ZipBundle::ArchiveCloser::operator()(archive* a) const { archive_read_free(a); }

Result<ZipBundle> ZipBundle::open(const std::string& path, Failure* failure) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the file type is checked
    // just below.
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (f.fd < 0) {
        *failure = Failure::Open;
        return err(os_error_text(errno));
    }
    struct stat st;
    if (::fstat(f.fd, &st) != 0) {
        *failure = Failure::Open;
        return err(os_error_text(errno));
    }
    if (S_ISDIR(st.st_mode)) {
        *failure = Failure::Open;
        return err(os_error_text(EISDIR));
    }
    *failure = Failure::Format;
    if (!S_ISREG(st.st_mode)) return err("Not a regular file");

    auto a = open_archive(path);
    if (!a) return std::move(a).take_error();
    ZipBundle b;
    b.path_ = path;
    // The map points into `directory`, which therefore must stay alive and unchanged through the
    // loop. Raw holds copies, so nothing points there afterwards.
    std::map<std::string, std::vector<const DirectoryRecord*>> by_name;
    const auto directory = read_directory(f.fd, static_cast<std::uint64_t>(st.st_size));
    for (const auto& r : directory) by_name[r.name].push_back(&r);
    std::map<std::string, size_t> seen;
    for (;;) {
        archive_entry* e = nullptr;
        const int r = archive_read_next_header(a->get(), &e);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) return err(archive_text(a->get(), "Damaged archive"));
        ZipEntry entry;
        const char* name = archive_entry_pathname(e);
        entry.name = name ? name : "";
        entry.regular = archive_entry_filetype(e) == AE_IFREG;
        std::optional<Raw> raw;
        // Counts earlier entries of the same name: the second "a.png" gets k = 1 and takes the
        // second record. Irregular entries count too, as they have records as well.
        const size_t k = seen[entry.name]++;
        if (auto it = by_name.find(entry.name); it != by_name.end() && k < it->second.size()) {
            const DirectoryRecord& d = *it->second[k];
            // 0xFFFFFFFF marks a value kept in a Zip64 field, which is not parsed. The
            // uncompressed size is left out of the test because only LZMA without an end marker
            // needs it, and read() checks that.
            raw = Raw{d.name, d.flags, d.method, d.compressed, d.uncompressed, d.local_offset,
                      d.compressed != 0xFFFFFFFFu && d.local_offset != 0xFFFFFFFFu};
        }
        // try_emplace keeps the first index when a name repeats. The index is taken before the
        // push, so it is the one this entry receives.
        if (entry.regular) b.first_regular_.try_emplace(entry.name, b.entries_.size());
        b.entries_.push_back(std::move(entry));
        b.raw_.push_back(std::move(raw));
    }
    return b;
}

std::optional<size_t> ZipBundle::find(const std::string& name) const {
    const auto it = first_regular_.find(name);
    if (it == first_regular_.end()) return std::nullopt;
    return it->second;
}

// An entry without a directory record passes, leaving the verdict to libarchive. Flag bit 0 means
// encrypted. `index` must be below entries().size().
Result<void> ZipBundle::check_openable(size_t index) const {
    const auto& raw = raw_[index];
    if (!raw) return {};
    if (raw->flags & 1u) return err(fmt::format("Encrypted entry {} is not supported", entries_[index].name));
    switch (raw->method) {
        case 0: case 8: case 9: case 12: case 14: case 93: case 95: return {};
        default: return err(fmt::format("Unsupported compression method {} for {}", raw->method, entries_[index].name));
    }
}

Result<std::string> ZipBundle::read(size_t index, std::uint64_t cap, ReadBudget& budget) const {
    const std::string& name = entries_[index].name;
    VEL_CHECK(check_openable(index));
    // The limit never exceeds budget.left, which keeps the subtraction at the end from wrapping.
    const std::uint64_t limit = std::min(cap, budget.left);
    std::string out;
    const std::uint16_t method = raw_[index] ? raw_[index]->method : 0;
    if (method == kMethodDeflate64 || method == kMethodLzma || method == kMethodXz) {
        const Raw& raw = *raw_[index];
        // An LZMA stream without an end marker stops at the stated size, which must be known.
        const bool size_unknown = method == kMethodLzma && !(raw.flags & 2u) && raw.uncompressed == 0xFFFFFFFFu;
        if (!raw.usable || size_unknown) return err(fmt::format("Damaged entry {}", name));
        // Incompressible data grows a little when compressed; more than that is
        // refused before it is read.
        if (raw.compressed > limit + limit / 8 + 4096) return too_large(name);
        Fd f{::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
        if (f.fd < 0) return err(os_error_text(errno));
        std::string header, data;
        if (!pread_all(f.fd, raw.local_offset, 30, header) || le32(header, 0) != 0x04034b50u)
            return err(fmt::format("Damaged local header of {}", name));
        // The lengths come from the local header because its extra field may differ from the
        // central one. Offset 1000 with an 8-byte name and 20 extra bytes gives 1058.
        const std::uint64_t start = raw.local_offset + 30 + le16(header, 26) + le16(header, 28);
        if (!pread_all(f.fd, start, raw.compressed, data)) return err(fmt::format("Truncated entry {}", name));
        const auto* p = reinterpret_cast<const std::uint8_t*>(data.data());
        if (method == kMethodDeflate64) {
            switch (inflate64({p, data.size()}, limit, out)) {
                case Inflate64Status::Ok: break;
                case Inflate64Status::TooLarge: return too_large(name);
                case Inflate64Status::Damaged: return err(fmt::format("Damaged Deflate64 data in {}", name));
            }
        } else {
            switch (unlzma(method, raw.flags & 2u, raw.uncompressed, {p, data.size()}, limit, out)) {
                case LzmaStatus::Ok: break;
                case LzmaStatus::TooLarge: return too_large(name);
                case LzmaStatus::Damaged: return err(fmt::format("Damaged {} data in {}", method == kMethodXz ? "XZ" : "LZMA", name));
                case LzmaStatus::TooMuchMemory: return err(fmt::format("Bundle entry {} needs too much memory to unpack", name));
            }
        }
    } else {
        // Walking from the first header for every entry would make reading
        // all of a bundle quadratic in its entry count; the walk goes on
        // from where the previous read stopped.
        if (!cursor_ || cursor_next_ > index) {
            VEL_TRY(auto a, open_archive(path_));
            cursor_.reset(a.release());
            cursor_next_ = 0;
        }
        // Takes the error text before freeing the archive that owns it. With the cursor gone, the
        // next read starts from a fresh handle.
        auto fail = [&](const char* fallback) {
            Error e = err(archive_text(cursor_.get(), fallback));
            cursor_.reset();
            return e;
        };
        archive_entry* e = nullptr;
        // cursor_next_ is the number of headers consumed. After reading entry 2 it is 3, so entry
        // 4 takes two more headers, while entry 2 again needs a restart. libarchive skips unread
        // data when it moves on.
        while (cursor_next_ <= index) {
            if (archive_read_next_header(cursor_.get(), &e) < ARCHIVE_WARN) return fail("Damaged archive");
            ++cursor_next_;
        }
        char buf[64 * 1024];
        for (;;) {
            const la_ssize_t n = archive_read_data(cursor_.get(), buf, sizeof buf);
            if (n < 0) return fail("Damaged entry");
            if (n == 0) break;
            // Returning here keeps the cursor: it still stands in this entry, and a later index
            // can go on from it.
            if (static_cast<std::uint64_t>(n) > limit - out.size()) return too_large(name);
            out.append(buf, static_cast<size_t>(n));
        }
    }
    // Only successful reads are charged, by their unpacked size.
    budget.left -= out.size();
    return out;
}

}  // namespace vel::libraries
