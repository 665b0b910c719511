// Small hand-made faces, each with one damage (a short table directory, a
// table record past the end, a duplicated record, a name table that overruns),
// and what each reader of font files answers for them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fonts/render_options.h"

namespace vel::damaged_faces {

using Bytes = std::vector<std::uint8_t>;
using fonts::make_tag;

inline void put16(Bytes& v, unsigned x) {
    v.push_back(std::uint8_t(x >> 8));
    v.push_back(std::uint8_t(x));
}
inline void put32(Bytes& v, std::uint32_t x) {
    put16(v, x >> 16);
    put16(v, x & 0xFFFF);
}

// One table of a hand-made face; offset and length override the true ones.
struct Table {
    std::string tag;
    Bytes body;
    std::optional<std::uint32_t> offset{}, length{};
};

inline Bytes sfnt(const std::vector<Table>& tables, std::uint32_t version = 0x00010000,
                  std::optional<unsigned> claimed_tables = {}) {
    Bytes f;
    put32(f, version);
    put16(f, claimed_tables.value_or(unsigned(tables.size())));
    put16(f, 0), put16(f, 0), put16(f, 0);
    const std::size_t data_at = 12 + 16 * tables.size();
    Bytes data;
    for (const auto& t : tables) {
        for (char c : t.tag) f.push_back(std::uint8_t(c));
        put32(f, 0);
        put32(f, t.offset.value_or(std::uint32_t(data_at + data.size())));
        put32(f, t.length.value_or(std::uint32_t(t.body.size())));
        data.insert(data.end(), t.body.begin(), t.body.end());
        while (data.size() % 4) data.push_back(0);
    }
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

// A collection of one face at `face_at` (the face's own offsets moved along).
inline Bytes collection(Bytes face, std::uint32_t face_at = 16) {
    Bytes c;
    put32(c, make_tag('t', 't', 'c', 'f'));
    put32(c, 0x00010000);
    put32(c, 1);
    put32(c, face_at);
    const unsigned n = (face[4] << 8) | face[5];
    for (unsigned i = 0; i < n; ++i) {
        const std::size_t at = 12 + 16 * i + 8;
        std::uint32_t o = (std::uint32_t(face[at]) << 24) | (face[at + 1] << 16) | (face[at + 2] << 8) | face[at + 3];
        o += 16;
        face[at] = std::uint8_t(o >> 24), face[at + 1] = std::uint8_t(o >> 16), face[at + 2] = std::uint8_t(o >> 8),
        face[at + 3] = std::uint8_t(o);
    }
    c.insert(c.end(), face.begin(), face.end());
    return c;
}

// head: 1000 units per em, macStyle bold.
inline Bytes head(std::size_t size = 54) {
    Bytes v;
    put32(v, 0x00010000), put32(v, 0), put32(v, 0), put32(v, 0x5F0F3CF5);
    put16(v, 0x000B), put16(v, 1000);
    v.insert(v.end(), 24, 0);
    put16(v, 1);  // macStyle: bold
    put16(v, 8), put16(v, 2), put16(v, 0), put16(v, 0);
    v.resize(size);
    return v;
}
inline Bytes hhea() {
    Bytes v;
    put32(v, 0x00010000), put16(v, 800), put16(v, 0xFF38), put16(v, 0), put16(v, 500);
    for (int i = 0; i < 11; ++i) put16(v, 0);
    put16(v, 1);
    return v;
}
inline Bytes maxp() {
    Bytes v;
    put32(v, 0x00010000), put16(v, 2);
    for (int i = 0; i < 13; ++i) put16(v, 0);
    return v;
}
inline Bytes hmtx() { return {1, 0xF4, 0, 0, 1, 0xF4, 0, 0}; }
inline Bytes loca() { return {0, 0, 0, 0, 0, 0}; }
// cmap: one Windows Unicode format 4 subtable mapping 'A' to glyph 1, its
// offset given.
inline Bytes cmap(std::uint32_t subtable_at = 12) {
    Bytes v;
    put16(v, 0), put16(v, 1), put16(v, 3), put16(v, 1), put32(v, subtable_at);
    put16(v, 4), put16(v, 32), put16(v, 0), put16(v, 4), put16(v, 4), put16(v, 1), put16(v, 0);
    put16(v, 'A'), put16(v, 0xFFFF), put16(v, 0);
    put16(v, 'A'), put16(v, 0xFFFF), put16(v, std::uint16_t(1 - 'A')), put16(v, 1), put16(v, 0), put16(v, 0);
    return v;
}
// OS/2 version 4: weight 600, width 5, fsSelection italic; cut to `size`.
inline Bytes os2(std::size_t size = 96) {
    Bytes v;
    put16(v, 4), put16(v, 500), put16(v, 600), put16(v, 5);
    v.resize(62);
    put16(v, 1);
    v.resize(std::max<std::size_t>(size, 64));
    v.resize(size);
    return v;
}
inline Bytes post() {
    Bytes v;
    put32(v, 0x00030000);
    v.resize(32);
    return v;
}

struct Name {
    unsigned platform, encoding, language, id;
    std::u16string text;
    std::optional<unsigned> length{}, offset{};
};

// A name table: format 0 records with their strings (UTF-16BE) after them;
// `count` overrides the record count, `storage` the strings' offset.
inline Bytes name_table(const std::vector<Name>& names, std::optional<unsigned> count = {},
                        std::optional<unsigned> storage = {}) {
    Bytes v, strings;
    put16(v, 0), put16(v, count.value_or(unsigned(names.size())));
    put16(v, storage.value_or(6 + 12 * unsigned(names.size())));
    for (const auto& n : names) {
        Bytes s;
        for (char16_t c : n.text) put16(s, c);
        put16(v, n.platform), put16(v, n.encoding), put16(v, n.language), put16(v, n.id);
        put16(v, n.length.value_or(unsigned(s.size())));
        put16(v, n.offset.value_or(unsigned(strings.size())));
        strings.insert(strings.end(), s.begin(), s.end());
    }
    v.insert(v.end(), strings.begin(), strings.end());
    return v;
}
inline Bytes good_names() { return name_table({{3, 1, 0x409, 1, u"Fam"}, {3, 1, 0x409, 2, u"Bold"}}); }

// A healthy TrueType face that FreeType, HarfBuzz and our reader all open.
inline std::vector<Table> healthy() {
    return {{"OS/2", os2()},  {"cmap", cmap()}, {"glyf", {0, 0}}, {"head", head()},       {"hhea", hhea()},
            {"hmtx", hmtx()}, {"loca", loca()}, {"maxp", maxp()}, {"name", good_names()}, {"post", post()}};
}
inline std::vector<Table> with(std::vector<Table> tables, Table t) {
    for (auto& x : tables)
        if (x.tag == t.tag) {
            x = std::move(t);
            return tables;
        }
    tables.push_back(std::move(t));
    return tables;
}
inline std::vector<Table> without(std::vector<Table> tables, const std::string& tag) {
    std::erase_if(tables, [&](const Table& t) { return t.tag == tag; });
    return tables;
}
inline std::vector<Table> plus(std::vector<Table> tables, Table t) {
    tables.push_back(std::move(t));
    return tables;
}

constexpr int kAbsent = -1;
constexpr int kUnread = -2;  // the face itself does not read

// One damaged face and what each reader answers.
struct Case {
    const char* name;
    Bytes bytes;
    // Font database (also the face reader of the SVG text and the overlay's
    // substitute faces): faces counted, face 0 described, its family, weight,
    // italic, 'A' in the character map, and the OS/2 bytes it sees.
    unsigned db_faces;
    std::optional<std::string> db_family;  // nothing: face 0 is not described
    int db_weight;
    bool db_italic;
    bool db_has_a;
    int db_os2;
    // SVG text: a face opens (it also needs units per em) and its axes.
    bool svg_opens;
    int svg_axes;
    // Label engine and system font service: the OS/2 bytes they see.
    int label_os2;
    // Font library: name records read (kUnread: no face), fvar seen, family.
    int lib_records;
    bool lib_variable;
    const char* lib_family;
};

inline std::vector<Case> cases() {
    const auto h = healthy();
    const Bytes three_bytes = {0, 1, 0};
    Bytes typ1 = sfnt(h, make_tag('t', 'y', 'p', '1'));
    Bytes truncated_dir = sfnt(h);
    truncated_dir.resize(12 + 16 * 3);
    Bytes fmt1;  // name format 1: one language tag record between the records and the strings
    put16(fmt1, 1), put16(fmt1, 1), put16(fmt1, 24);
    put16(fmt1, 3), put16(fmt1, 1), put16(fmt1, 0x409), put16(fmt1, 1), put16(fmt1, 6), put16(fmt1, 0);
    put16(fmt1, 1), put16(fmt1, 2), put16(fmt1, 0);
    for (char16_t c : std::u16string(u"One")) put16(fmt1, c);
    Bytes fmt1_overlap = fmt1;  // the strings start inside the language tag records
    fmt1_overlap[5] = 18;
    return {
        {"healthy", sfnt(h), 1, "Fam", 600, true, true, 96, true, 0, 96, 2, false, "Fam"},
        {"empty", {}, 0, std::nullopt, 0, false, false, kUnread, false, 0, kUnread, kUnread, false, "Fallback"},
        {"three bytes", three_bytes, 0, std::nullopt, 0, false, false, kUnread, false, 0, kUnread, kUnread, false,
         "Fallback"},
        {"unknown version", sfnt(h, make_tag('a', 'b', 'c', 'd')), 0, std::nullopt, 0, false, false, kUnread, false, 0,
         kUnread, kUnread, false, "Fallback"},
        {"typ1 version", typ1, 1, "Fam", 600, true, true, 96, true, 0, kUnread, kUnread, false, "Fallback"},
        {"true version", sfnt(h, make_tag('t', 'r', 'u', 'e')), 1, "Fam", 600, true, true, 96, true, 0, 96, 2, false,
         "Fam"},
        {"directory cut after three records", truncated_dir, 1, std::nullopt, 0, false, false, kUnread, false, 0,
         kUnread, kUnread, false, "Fallback"},
        {"directory claims 40 records", sfnt(h, 0x00010000, 40), 1, std::nullopt, 0, false, false, kUnread, false, 0,
         kUnread, 2, false, "Fam"},
        {"OS/2 past the end", sfnt(with(h, {"OS/2", os2(), 99999})), 1, "Fam", 700, false, true, kAbsent, true, 0,
         kAbsent, 2, false, "Fam"},
        {"OS/2 partly past the end", sfnt(with(h, {"OS/2", os2(), {}, 99999})), 1, "Fam", 700, false, true, kAbsent,
         true, 0, kAbsent, 2, false, "Fam"},
        {"OS/2 twice, the first past the end", sfnt(plus(with(h, {"OS/2", os2(), 99999}), {"OS/2", os2(70)})), 1, "Fam",
         600, true, true, 70, true, 0, kAbsent, 2, false, "Fam"},
        {"OS/2 of 8 bytes", sfnt(with(h, {"OS/2", os2(8)})), 1, "Fam", 600, false, true, 8, true, 0, 8, 2, false,
         "Fam"},
        {"head of 20 bytes", sfnt(with(h, {"head", head(20)})), 1, "Fam", 600, true, true, 96, true, 0, 96, kUnread,
         false, "Fallback"},
        {"no head", sfnt(without(h, "head")), 1, std::nullopt, 0, false, false, 96, false, 0, 96, kUnread, false,
         "Fallback"},
        {"no hhea", sfnt(without(h, "hhea")), 1, "Fam", 600, true, true, 96, true, 0, 96, kUnread, false, "Fallback"},
        {"name count past the table", sfnt(with(h, {"name", name_table({{3, 1, 0x409, 1, u"Fam"}}, 4)})), 1, "Fam", 600,
         true, true, 96, true, 0, 96, 0, false, "Fallback"},
        {"name string past the table",
         sfnt(with(h, {"name", name_table({{3, 1, 0x409, 1, u"Gone", {}, 200}, {3, 1, 0x407, 1, u"Zwei"}})})), 1,
         "Zwei", 600, true, true, 96, true, 0, 96, 1, false, "Zwei"},
        {"name record of no text first",
         sfnt(with(h, {"name", name_table({{3, 1, 0x409, 1, u""}, {3, 1, 0x407, 1, u"Zwei"}})})), 1, "Zwei", 600, true,
         true, 96, true, 0, 96, 1, false, "Zwei"},
        {"name strings inside the record array",
         sfnt(with(h, {"name", name_table({{3, 1, 0x409, 1, u"Fam"}}, {}, 10)})), 1, std::string("\xD0\x89\x01\x06"),
         600, true, true, 96, true, 0, 96, 0, false, "Fallback"},
        {"name format 1", sfnt(with(h, {"name", fmt1})), 1, "One", 600, true, true, 96, true, 0, 96, 1, false, "One"},
        {"name format 1, strings in the tag records", sfnt(with(h, {"name", fmt1_overlap})), 1,
         std::string("\x01\x02\x00", 3), 600, true, true, 96, true, 0, 96, 0, false, "Fallback"},
        {"name twice, the first past the end",
         sfnt(plus(with(h, {"name", good_names(), 99999}), {"name", name_table({{3, 1, 0x409, 1, u"Two"}})})), 1, "Two",
         600, true, true, 96, true, 0, 96, 1, false, "Two"},
        {"name twice, the first empty", sfnt(plus(with(h, {"name", {}}), {"name", good_names()})), 1, "", 600, true,
         true, 96, true, 0, 96, 0, false, "Fallback"},
        {"fvar of no bytes", sfnt(plus(h, {"fvar", {}})), 1, "Fam", 600, true, true, 96, true, 0, 96, 2, false, "Fam"},
        {"fvar of 4 bytes", sfnt(plus(h, {"fvar", {0, 1, 0, 0}})), 1, "Fam", 600, true, true, 96, true, 0, 96, 2, true,
         "Fam"},
        {"cmap subtable past the table", sfnt(with(h, {"cmap", cmap(4000)})), 1, "Fam", 600, true, false, 96, true, 0,
         96, 2, false, "Fam"},
        {"collection", collection(sfnt(h)), 1, "Fam", 600, true, true, 96, true, 0, 96, 2, false, "Fam"},
        {"collection, face past the end", collection(sfnt(h), 99999), 1, std::nullopt, 0, false, false, kUnread, false,
         0, kUnread, kUnread, false, "Fallback"},
    };
}

}  // namespace vel::damaged_faces
