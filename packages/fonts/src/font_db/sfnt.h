// A bounds-checked reader of the sfnt container and of the few table fields
// the font database and the text layout read directly. Every read checks its
// range; a damaged table reads as absent or short, never out of bounds.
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

struct FvarAxis {
    Tag tag;
    float min, def, max;
};

// One face of font data: its table directory, and typed reads of its tables.
class SfntFace {
public:
    static Result<SfntFace> parse(std::span<const uint8_t> data, uint32_t index);

    std::optional<std::span<const uint8_t>> table(Tag tag) const;
    bool has_table(Tag tag) const { return table(tag).has_value(); }

    // Decoded name records (Unicode and Windows Unicode platforms, and
    // Macintosh Roman); records that do not decode are left out.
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
    struct TableRecord {
        Tag tag;
        uint32_t offset, length;
    };
    std::vector<TableRecord> tables_;
};

}  // namespace vel::fonts
