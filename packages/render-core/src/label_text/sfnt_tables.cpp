/*
 * Pulls single fields out of font tables at fixed byte offsets, where a field that cannot be read
 * makes the result empty, false or a default. SfntTables finds a table by its tag, and the free
 * functions take it and keep no state between calls. Tracking takes two steps:
 * read_horizontal_trak copies the file's values into TrakData, then normal_tracking interpolates
 * them without touching the font again. The bitmap query narrows down in three: has_strike_image
 * picks a pair of tables, strike_has_image a strike and an index subtable, and strike_image_range
 * the byte range that is finally tested.
 */
#include "label_text/sfnt_tables.h"

#include <algorithm>
#include <utility>

namespace vel::label_text {

using fonts::make_tag;

std::optional<SfntTables> SfntTables::parse(Bytes data, std::uint32_t index) {
    auto face = fonts::SfntFace::parse(data, index, {.typ1 = false});
    if (!face) return std::nullopt;
    return SfntTables(std::move(face).value());
}

// Only a missing table or an unreadable version gives nothing. A shorter table still yields a
// result, with has_typo and has_win telling which pairs were really read, so callers must test
// those flags before using the zeros the fields start with.
std::optional<Os2Metrics> read_os2(const SfntTables& t) {
    auto os2 = t.table(make_tag('O', 'S', '/', '2'));
    if (!os2) return std::nullopt;
    Os2Metrics m;
    m.length = os2->size();
    auto version = be_u16(*os2, 0);
    if (!version) return std::nullopt;
    m.version = *version;
    // An unreadable selection word counts as no flags set, which makes use_typo_metrics() false.
    m.fs_selection = be_u16(*os2, 62).value_or(0);
    auto ta = be_i16(*os2, 68), td = be_i16(*os2, 70);
    if (ta && td) {
        m.has_typo = true;
        m.typo_ascender = *ta;
        m.typo_descender = *td;
    }
    auto wa = be_u16(*os2, 74), wd = be_u16(*os2, 76);
    if (wa && wd) {
        m.has_win = true;
        m.win_ascent = *wa;
        m.win_descent = *wd;
    }
    return m;
}

std::optional<HheaMetrics> read_hhea(const SfntTables& t) {
    auto hhea = t.table(make_tag('h', 'h', 'e', 'a'));
    if (!hhea) return std::nullopt;
    // Both values are needed: one without the other would give a line height made of half real
    // data, so the whole result is dropped.
    auto a = be_i16(*hhea, 4), d = be_i16(*hhea, 6);
    if (!a || !d) return std::nullopt;
    return HheaMetrics{*a, *d};
}

namespace {

// Version 0 (Microsoft) subtables carry the cross-stream bit as 0x04 of the
// coverage byte; version 1 (Apple) as 0x4000 of the coverage word.
bool kern_has_cross_stream(Bytes kern) {
    // The first 16 bits tell the two layouts apart: they are 0 in one, and 1 in the other, whose
    // version is the 32-bit value 0x00010000.
    auto version = be_u16(kern, 0);
    if (!version) return false;
    if (*version == 0) {
        auto n = be_u16(kern, 2);
        if (!n) return false;
        std::size_t at = 4;
        for (std::size_t i = 0; i < *n; ++i) {
            auto len = be_u16(kern, at + 2), coverage = be_u16(kern, at + 4);
            // A length smaller than the subtable's own header cannot be right, and a length of 0
            // would leave `at` in place and read the same subtable again on each pass.
            if (!len || !coverage || *len < 6) return false;
            if (*coverage & 0x04) return true;
            at += *len;
        }
        return false;
    }
    auto v32 = be_u32(kern, 0), n = be_u32(kern, 4);
    if (!v32 || *v32 != 0x00010000u || !n) return false;
    std::size_t at = 8;
    // The count is a 32-bit value from the file, so the cap of 4096 bounds the work even if the
    // count is huge.
    for (std::size_t i = 0; i < *n && i < 4096; ++i) {
        auto len = be_u32(kern, at);
        auto coverage = be_u16(kern, at + 4);
        if (!len || !coverage || *len < 8) return false;
        if (*coverage & 0x4000) return true;
        at += *len;
    }
    return false;
}

// The cast to a signed integer comes first so that negative values survive: 0xFFFF0000 gives -1.0,
// and 0x00018000 gives 1.5.
float fixed_16_16(std::uint32_t v) { return static_cast<float>(static_cast<std::int32_t>(v)) / 65536.0f; }

}  // namespace

bool has_positioning_tables(const SfntTables& t) {
    if (t.has(make_tag('G', 'P', 'O', 'S')) || t.has(make_tag('k', 'e', 'r', 'x'))) return true;
    auto kern = t.table(make_tag('k', 'e', 'r', 'n'));
    return kern && kern_has_cross_stream(*kern);
}

// All or nothing: one unreadable value discards the whole result. In exchange, each track in a
// returned TrakData has exactly as many values as there are sizes, which normal_tracking relies on
// when it indexes both with the same k.
std::optional<TrakData> read_horizontal_trak(const SfntTables& t) {
    auto trak = t.table(make_tag('t', 'r', 'a', 'k'));
    if (!trak) return std::nullopt;
    auto horiz = be_u16(*trak, 6);
    // An offset of 0 means the table has no horizontal data; following it would read the table's
    // own header as track data.
    if (!horiz || *horiz == 0) return std::nullopt;
    Bytes d = *trak;
    std::size_t base = *horiz;
    auto n_tracks = be_u16(d, base), n_sizes = be_u16(d, base + 2);
    auto size_table = be_u32(d, base + 4);
    if (!n_tracks || !n_sizes || !size_table) return std::nullopt;
    TrakData out;
    for (std::size_t i = 0; i < *n_sizes; ++i) {
        // The offsets of the size list and of the per-track values count from the start of the
        // table, not from `base`, unlike the track records below.
        auto s = be_u32(d, *size_table + i * 4);
        if (!s) return std::nullopt;
        out.sizes.push_back(fixed_16_16(*s));
    }
    for (std::size_t i = 0; i < *n_tracks; ++i) {
        std::size_t rec = base + 8 + i * 8;
        auto track = be_u32(d, rec);
        auto values_at = be_u16(d, rec + 6);
        if (!track || !values_at) return std::nullopt;
        TrackEntry e;
        e.track = fixed_16_16(*track);
        for (std::size_t k = 0; k < *n_sizes; ++k) {
            auto v = be_i16(d, *values_at + k * 2);
            if (!v) return std::nullopt;
            e.values.push_back(*v);
        }
        out.tracks.push_back(std::move(e));
    }
    return out;
}

// Interpolates twice, first along the sizes within each track and then between tracks towards
// track value 0. Sizes must be ascending, and each track needs one value per size.
std::optional<float> normal_tracking(const TrakData& trak, float size) {
    if (trak.sizes.empty()) return std::nullopt;
    std::vector<std::pair<float, float>> pairs;  // (track value, tracking at size)
    for (const auto& e : trak.tracks) {
        const auto& s = trak.sizes;
        const auto& v = e.values;
        float value;
        // Sizes outside the table's range take the nearest end value and are not extrapolated.
        // These two tests also ensure that the search below finds an upper neighbour and that k -
        // 1 is valid.
        if (size <= s.front()) {
            value = v.front();
        } else if (size >= s.back()) {
            value = v.back();
        } else {
            std::size_t k = 1;
            while (k < s.size() && s[k] < size) ++k;
            // With sizes 12 and 24 and values 0 and -10, size 18 gives t = 0.5 and a tracking of
            // -5.
            float t = (size - s[k - 1]) / (s[k] - s[k - 1]);
            value = float(v[k - 1]) + (float(v[k]) - float(v[k - 1])) * t;
        }
        pairs.emplace_back(e.track, value);
    }
    if (pairs.empty()) return std::nullopt;
    // The search for 0 needs ascending track values, which the file order need not provide. The
    // stable sort keeps equal tracks in file order, so the result is deterministic.
    std::stable_sort(pairs.begin(), pairs.end(), [](auto& a, auto& b) { return a.first < b.first; });
    // If 0 does not lie strictly between the lowest and highest track, the nearest end is used.
    // Past both tests the first track is negative and the last positive, so the loop below stops
    // inside the list with k at least 1.
    if (pairs.front().first >= 0) return pairs.front().second;
    if (pairs.back().first <= 0) return pairs.back().second;
    std::size_t k = 0;
    while (pairs[k].first < 0) ++k;
    auto [t0, v0] = pairs[k - 1];
    auto [t1, v1] = pairs[k];
    // Tracks -1 and 1 with values -10 and 20 give -10 + 30 * 0.5 = 5. A track of exactly 0 becomes
    // t1, and the result is its own value.
    return v0 + (v1 - v0) * ((0 - t0) / (t1 - t0));
}

std::optional<float> fvar_axis_default(const SfntTables& t, fonts::Tag tag) {
    auto fvar = t.table(make_tag('f', 'v', 'a', 'r'));
    if (!fvar) return std::nullopt;
    auto axes_at = be_u16(*fvar, 4), count = be_u16(*fvar, 8), rec_size = be_u16(*fvar, 10);
    if (!axes_at || !count || !rec_size || *rec_size < 20) return std::nullopt;
    for (std::size_t i = 0; i < *count; ++i) {
        // Records are stepped by the size the file states, so records longer than the 20 bytes
        // needed here still line up.
        std::size_t rec = *axes_at + i * *rec_size;
        auto axis_tag = be_u32(*fvar, rec);
        auto def = be_u32(*fvar, rec + 8);
        // Reading the field at offset 18 proves that the full 20-byte record is present, even
        // though its value is not used.
        if (!axis_tag || !def || !be_u16(*fvar, rec + 18)) return std::nullopt;
        if (*axis_tag == tag) return fixed_16_16(*def);
    }
    return std::nullopt;
}

namespace {

std::optional<std::uint8_t> byte_at(Bytes d, std::size_t at) {
    if (at >= d.size()) return std::nullopt;
    return d[at];
}

// Byte range of a glyph's image in one index subtable (offsets into the data
// table); nothing when the subtable does not hold the glyph or does not read.
std::optional<std::pair<std::uint64_t, std::uint64_t>> strike_image_range(Bytes loc, std::size_t sub,
                                                                          std::uint32_t first, std::uint32_t glyph) {
    auto format = be_u16(loc, sub);
    auto image_at = be_u32(loc, sub + 4);
    if (!format || !image_at) return std::nullopt;
    const std::uint64_t base = *image_at;
    // The caller must have checked that glyph is not below first, otherwise this unsigned
    // subtraction wraps. Offsets are added to the base in 64 bits so that the sum cannot wrap
    // either.
    const std::size_t k = glyph - first;
    switch (*format) {
        case 1: {  // 32-bit offsets per glyph, one more than glyphs
            auto o0 = be_u32(loc, sub + 8 + k * 4), o1 = be_u32(loc, sub + 8 + (k + 1) * 4);
            if (!o0 || !o1) return std::nullopt;
            return std::make_pair(base + *o0, base + *o1);
        }
        case 3: {  // the same with 16-bit offsets
            auto o0 = be_u16(loc, sub + 8 + k * 2), o1 = be_u16(loc, sub + 8 + (k + 1) * 2);
            if (!o0 || !o1) return std::nullopt;
            return std::make_pair(base + *o0, base + *o1);
        }
        case 2: {  // every glyph of the range, one image size
            auto size = be_u32(loc, sub + 8);
            if (!size) return std::nullopt;
            return std::make_pair(base + std::uint64_t(k) * *size, base + std::uint64_t(k + 1) * *size);
        }
        case 4: {  // sparse (glyph, offset) pairs, one more than glyphs
            auto n = be_u32(loc, sub + 8);
            if (!n) return std::nullopt;
            for (std::size_t i = 0; i < *n; ++i) {
                const std::size_t pair = sub + 12 + i * 4;
                auto id = be_u16(loc, pair);
                if (!id) return std::nullopt;
                if (*id != glyph) continue;
                // The end of an image is the offset in the following pair, at pair + 6. This is
                // why the list carries one extra pair after the last glyph.
                auto o0 = be_u16(loc, pair + 2), o1 = be_u16(loc, pair + 6);
                if (!o0 || !o1) return std::nullopt;
                return std::make_pair(base + *o0, base + *o1);
            }
            return std::nullopt;
        }
        case 5: {  // sparse glyph list, one image size
            auto size = be_u32(loc, sub + 8), n = be_u32(loc, sub + 20);
            if (!size || !n) return std::nullopt;
            for (std::size_t i = 0; i < *n; ++i) {
                auto id = be_u16(loc, sub + 24 + i * 2);
                if (!id) return std::nullopt;
                if (*id == glyph)
                    return std::make_pair(base + std::uint64_t(i) * *size, base + std::uint64_t(i + 1) * *size);
            }
            return std::nullopt;
        }
        default: return std::nullopt;
    }
}

bool strike_has_image(Bytes loc, Bytes data, std::uint32_t glyph) {
    constexpr std::size_t kSizeRecord = 48;
    auto sizes = be_u32(loc, 4);
    if (!sizes) return false;
    // The largest strike (by vertical ppem; the first of equals).
    std::optional<std::size_t> best;
    int best_ppem = -1;
    // The second condition stops at the last size record that fits whole in the table, whatever
    // count the file states.
    for (std::size_t i = 0; i < *sizes && 8 + (i + 1) * kSizeRecord <= loc.size(); ++i) {
        auto ppem = byte_at(loc, 8 + i * kSizeRecord + 45);
        if (ppem && int(*ppem) > best_ppem) {
            best_ppem = *ppem;
            best = 8 + i * kSizeRecord;
        }
    }
    if (!best) return false;
    auto array_at = be_u32(loc, *best), count = be_u32(loc, *best + 8);
    if (!array_at || !count) return false;
    for (std::size_t j = 0; j < *count; ++j) {
        const std::size_t entry = std::size_t(*array_at) + j * 8;
        auto first = be_u16(loc, entry), last = be_u16(loc, entry + 2);
        auto extra = be_u32(loc, entry + 4);
        if (!first || !last || !extra) return false;
        if (glyph < *first || glyph > *last) continue;
        // The first index entry whose range covers the glyph decides; later entries are not tried
        // even if this one has no image. Equal start and end offsets mean an empty image, which
        // counts as none.
        auto range = strike_image_range(loc, std::size_t(*array_at) + *extra, *first, glyph);
        return range && range->second > range->first && range->second <= data.size();
    }
    return false;
}

}  // namespace

bool has_strike_image(const SfntTables& t, std::uint32_t glyph) {
    // Apple's bdat/bloc share the layout of EBDT/EBLC and come first.
    const std::pair<fonts::Tag, fonts::Tag> pairs[] = {{make_tag('b', 'd', 'a', 't'), make_tag('b', 'l', 'o', 'c')},
                                                       {make_tag('E', 'B', 'D', 'T'), make_tag('E', 'B', 'L', 'C')}};
    for (const auto& [data_tag, loc_tag] : pairs) {
        auto data = t.table(data_tag);
        // The first pair whose data table exists decides. If its location table is missing the
        // answer is false, and the second pair is not consulted.
        if (!data) continue;
        auto loc = t.table(loc_tag);
        return loc && strike_has_image(*loc, *data, glyph);
    }
    return false;
}

}  // namespace vel::label_text
