// Reading library bundles (zip archives). libarchive reads the container and
// the stored, Deflate, bzip2 and Zstandard entries; Deflate64, LZMA and XZ
// entries are located through the central directory and decoded here (the
// latter two with the decoder's memory limited). Every entry's content is
// capped while it is read, because sizes in headers can lie.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

struct archive;

namespace vel::libraries {

struct ZipEntry {
    std::string name;
    bool regular = false;  // a plain file (not a folder, link or device)
};

// Shared by the reads of one bundle: the sum of what they may return.
struct ReadBudget {
    std::uint64_t left = 0;
};

class ZipBundle {
public:
    enum class Failure { Open, Format };

    // Opens the file and reads its directory. On failure `failure` tells
    // whether the file could not be opened (the I/O error's text) or is not a
    // readable archive (the zip reader's text).
    static Result<ZipBundle> open(const std::string& path, Failure* failure);

    // Entries in directory order.
    const std::vector<ZipEntry>& entries() const { return entries_; }
    // The first regular entry with the name.
    std::optional<size_t> find(const std::string& name) const;

    // Checks that the entry can be opened (not encrypted, a known method).
    Result<void> check_openable(size_t index) const;

    // The whole content of entry `index`. Beyond `cap` bytes, or beyond what
    // is left of `budget`: "Bundle entry {name} is too large". Other failures
    // are the zip reader's text. Reads in ascending index order walk the
    // archive once; a lower index starts the walk again. Not for concurrent use.
    Result<std::string> read(size_t index, std::uint64_t cap, ReadBudget& budget) const;

private:
    struct ArchiveCloser {
        void operator()(struct ::archive* a) const;
    };

    struct Raw {  // what the central directory says of an entry
        std::string name;
        std::uint16_t flags = 0, method = 0;
        std::uint64_t compressed = 0, uncompressed = 0, local_offset = 0;
        bool usable = false;  // sizes and offset known without Zip64 guesses
    };

    std::string path_;
    std::vector<ZipEntry> entries_;
    std::vector<std::optional<Raw>> raw_;  // per entry, when it was matched in the directory
    std::map<std::string, size_t, std::less<>> first_regular_;  // name -> first regular entry
    // Where the last read left the archive: positioned in entry cursor_next_ - 1.
    mutable std::unique_ptr<struct ::archive, ArchiveCloser> cursor_;
    mutable size_t cursor_next_ = 0;
};

}  // namespace vel::libraries
