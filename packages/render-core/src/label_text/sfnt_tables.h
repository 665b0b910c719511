// A small bounds-checked reader of the sfnt fields the label engine needs and
// HarfBuzz does not expose (OS/2 flags, raw hhea values, STAT presence, trak,
// kern coverage, bitmap strike indexes). Every read checks its range: a
// damaged or truncated table reads as absent, never out of bounds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "common/byte_reader.h"
#include "font_db/sfnt.h"
#include "fonts/render_options.h"

namespace vel::label_text {

using Bytes = std::span<const std::uint8_t>;

// The single big-endian reads of base, for the label engine's callers.
using vel::be_i16;
using vel::be_u16;
using vel::be_u32;

// The tables of face `index` of a font file or collection, as the label
// engine reads them: a 'typ1' face is no sfnt, and the first record of a tag
// decides (a record pointing outside the file leaves the table absent).
class SfntTables {
public:
    // Nothing when the data is not an sfnt (or the index is past the faces).
    static std::optional<SfntTables> parse(Bytes data, std::uint32_t index);

    // A table's bytes; nothing when absent or when its record points outside the file.
    std::optional<Bytes> table(fonts::Tag tag) const { return face_.first_record_table(tag); }
    bool has(fonts::Tag tag) const { return table(tag).has_value(); }

private:
    explicit SfntTables(fonts::SfntFace face) : face_(std::move(face)) {}
    fonts::SfntFace face_;
};

struct Os2Metrics {
    std::uint16_t version = 0;
    std::size_t length = 0;
    std::uint16_t fs_selection = 0;
    std::int16_t typo_ascender = 0, typo_descender = 0;
    std::uint16_t win_ascent = 0, win_descent = 0;
    bool has_typo = false;  // table long enough for the typo fields
    bool has_win = false;   // table long enough for usWin*
    bool use_typo_metrics() const { return version >= 4 && length >= 64 && (fs_selection & 0x80); }
};
std::optional<Os2Metrics> read_os2(const SfntTables& t);

struct HheaMetrics {
    std::int16_t ascender = 0, descender = 0;
};
std::optional<HheaMetrics> read_hhea(const SfntTables& t);

// True when the face positions glyphs vertically in ways WebKit snaps
// differently: a GPOS table, a kerx table, or a kern subtable with
// cross-stream kerning.
bool has_positioning_tables(const SfntTables& t);

// The tracking of the normal track at `size` (points) from the horizontal
// trak data, in font units; nothing when there is no such data.
struct TrackEntry {
    float track = 0;
    std::vector<std::int16_t> values;
};
struct TrakData {
    std::vector<float> sizes;  // 16.16 fixed in the file
    std::vector<TrackEntry> tracks;
};
std::optional<TrakData> read_horizontal_trak(const SfntTables& t);
// Interpolated tracking of every track at `size`, then the normal track's
// value; nothing when the data has no track.
std::optional<float> normal_tracking(const TrakData& trak, float size);

// Default value of the fvar axis tagged `tag`; nothing when the axis is absent
// or an axis record before it does not read.
std::optional<float> fvar_axis_default(const SfntTables& t, fonts::Tag tag);

// True when the largest strike of the face's monochrome bitmap tables (bdat
// with bloc, else EBDT with EBLC) holds a non-empty image of the glyph that
// lies inside the data table. Colour strikes (CBDT, sbix) are not read here.
bool has_strike_image(const SfntTables& t, std::uint32_t glyph);

}  // namespace vel::label_text
