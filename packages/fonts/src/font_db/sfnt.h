// The one reader of the sfnt container: the table directory of a face of a
// font file or collection, tables by tag, name records, and the few table
// fields the font database and the text layout read directly. Every read
// checks its range; a damaged table reads as absent or short, never out of
// bounds.
//
// Its users do not all answer alike for a damaged face, and each keeps its
// answer: the font database and the text layout take the first record of a
// tag that lies inside the data (table); the label engine lets the first
// record of a tag decide (first_record_table) and reads no 'typ1' face; the
// font library reads the directory and the names the way FreeType does
// (SfntReadRules, NameWalk).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "common/result.h"
#include "fonts/render_options.h"

namespace vel::fonts {

// Number of faces in font data: 1 for a plain sfnt, n for a collection, 0 when
// the data is neither.
uint32_t face_count(std::span<const uint8_t> data);

struct NameRecord {
    uint16_t platform;
    uint16_t encoding;
    uint16_t language;
    uint16_t name_id;
    std::string text;  // UTF-8
};

// The name record as stored: its string's bytes inside the name table.
struct RawNameRecord {
    uint16_t platform;
    uint16_t encoding;
    uint16_t language;
    uint16_t name_id;
    std::span<const uint8_t> bytes;
};

// How a damaged name table reads.
enum class NameWalk {
    // Records up to the first that does not read; a string is read wherever it
    // lies inside the table.
    Lenient,
    // FreeType's rules: nothing when the record array (and, in format 1, the
    // language-tag records) runs past the table; a string must lie after them
    // and inside the table, and empty strings are left out.
    FreeType,
};

// How a damaged face reads.
struct SfntReadRules {
    // A table directory that runs past the end of the data: the face does not
    // read (false), or it has the records that fit (true, as in FreeType).
    bool keep_records_that_fit = false;
    // Whether a face tagged 'typ1' reads at all.
    bool typ1 = true;
};

// Why font data cannot be drawn from although its faces read: a text saying
// that a glyph outline table of a face reaches past the end of the data (a
// file cut short); nothing when they all lie inside it.
std::optional<std::string> cut_short_text(std::span<const uint8_t> data);

struct FvarAxis {
    Tag tag;
    float min, def, max;
};

// One face of font data: its table directory, and typed reads of its tables.
class SfntFace {
public:
    static Result<SfntFace> parse(std::span<const uint8_t> data, uint32_t index, SfntReadRules rules = {});

    // The sfnt version tag of the face (0x00010000, 'OTTO', 'true', 'typ1').
    uint32_t version() const { return version_; }

    // The first record of the tag that lies inside the data; nothing when no
    // record of the tag does.
    std::optional<std::span<const uint8_t>> table(Tag tag) const;
    bool has_table(Tag tag) const { return table(tag).has_value(); }
    // The first record of the tag decides: nothing when it points outside the
    // data, even if a later record of the tag would read.
    std::optional<std::span<const uint8_t>> first_record_table(Tag tag) const;

    // Tags of the table records that reach past the end of the data (a file
    // cut short), in directory order.
    std::vector<Tag> tables_past_end() const;

    // Name records as stored, in table order.
    std::vector<RawNameRecord> raw_names(NameWalk walk) const;
    // Decoded name records (Unicode and Windows Unicode platforms, and
    // Macintosh Roman), read leniently; records that do not decode are left out.
    std::vector<NameRecord> names() const;

    std::optional<uint16_t> units_per_em() const;  // head
    std::optional<uint16_t> mac_style() const;     // head

    // fvar axis records in table order, up to the first that does not read.
    std::vector<FvarAxis> fvar_axes() const;

    // Unicode character map lookup: the first Unicode subtable that maps the
    // character decides. Nothing when no subtable maps it.
    std::optional<uint16_t> glyph_index(char32_t c) const;

private:
    std::span<const uint8_t> data_;
    uint32_t version_ = 0;
    struct TableRecord {
        Tag tag;
        uint32_t offset, length;
    };
    std::vector<TableRecord> tables_;
};

}  // namespace vel::fonts
