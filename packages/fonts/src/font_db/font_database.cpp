/*
 * Loads font faces from bytes or files, records their names, weight, stretch and style, and picks
 * the best match for a query. A file is read whole into memory; load_font_data then walks the
 * faces inside, parse_face_info describes them, and push_face_info stores them under new ids.
 * Entries sit in faces_ in load order while position_ maps ids to indices, so adding or removing a
 * face must update both. A query gathers candidates by family name and hands them to best_match,
 * which narrows them by stretch, then style, then weight.
 */
#include "font_db/font_database.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "common/byte_reader.h"
#include "font_db/sfnt.h"

namespace vel::fonts {


// The returned pointer refers into f.families, so it lasts only as long as that list stays
// unchanged.
const std::string* english_family(const FaceInfo& f) {
    for (const auto& n : f.families)
        if (n.language_id == kEnglishUs) return &n.name;
    return f.families.empty() ? nullptr : &f.families.front().name;
}

Result<std::vector<std::uint8_t>> read_font_file(const std::filesystem::path& path) {
    std::error_code ec;
    // Only regular files: a FIFO or device must not block a worker.
    const auto st = std::filesystem::status(path, ec);
    if (ec) return err(ec.message());
    if (!std::filesystem::is_regular_file(st)) return err("not a regular file");
    std::ifstream in(path, std::ios::binary);
    if (!in) return err("cannot open file");
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    // tellg gives -1 on failure, so the sign is tested before the cast to unsigned. The limit of
    // 67108864 bytes is applied before the buffer is allocated.
    if (size < 0) return err("cannot read file");
    if (static_cast<std::uint64_t>(size) > (64ull << 20)) return err("font file is too large");
    in.seekg(0);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    // A file that shrank meanwhile reads short: keep only what was read.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

Result<FaceInfo> parse_face_info(std::span<const std::uint8_t> data, std::uint32_t index) {
    VEL_TRY(SfntFace sf, SfntFace::parse(data, index));
    if (!sf.units_per_em()) return err("face has no head table");
    FaceInfo info;
    info.index = index;
    const auto names = sf.names();
    // Typographic family names when the face has them, else the plain ones.
    for (std::uint16_t wanted : {std::uint16_t{16}, std::uint16_t{1}}) {
        for (const auto& n : names) {
            if (n.name_id != wanted || n.text.empty()) continue;
            // Macintosh (English) and Unicode-platform names carry no Windows
            // language id; they count as English.
            const std::uint16_t language = n.platform == 3 ? n.language : kEnglishUs;
            FamilyName fam{n.text, language};
            if (std::find(info.families.begin(), info.families.end(), fam) == info.families.end())
                info.families.push_back(std::move(fam));
        }
        // Plain names (id 1) are used only when no typographic name (id 16) was found, so the two
        // kinds never mix in one face.
        if (!info.families.empty()) break;
    }
    // English names move to the front and the order within each group is kept, so families.front()
    // is an English name whenever there is one.
    std::stable_partition(info.families.begin(), info.families.end(),
                          [](const FamilyName& f) { return f.language_id == kEnglishUs; });
    for (const auto& n : names)
        if (n.name_id == 6 && !n.text.empty()) {
            info.post_script_name = n.text;
            break;
        }

    // The head table's style bits count only for a face without an OS/2 table.
    const std::uint16_t mac_style = sf.mac_style().value_or(0);
    if (auto os2 = sf.table(make_tag('O', 'S', '/', '2'))) {
        ByteReader r(*os2);
        const std::uint16_t version = r.u16(0).value_or(0);
        const std::uint16_t weight = r.u16(4).value_or(400);
        // A weight of 0 becomes 400 and anything above 1000 becomes 1000. A table too short to
        // hold the field also gives 400.
        info.weight = weight == 0 ? 400 : std::min<std::uint16_t>(weight, 1000);
        const std::uint16_t width = r.u16(6).value_or(5);
        // The cast relies on FontStretch using the same 1 to 9 numbering as the table. Widths
        // outside that range count as Normal.
        info.stretch = width >= 1 && width <= 9 ? static_cast<FontStretch>(width) : FontStretch::Normal;
        const std::uint16_t fs = r.u16(62).value_or(0);
        // Italic (bit 0) wins when both bits are set. The oblique bit 9 is defined from table
        // version 4 on, so it is ignored in older tables.
        if (fs & 1u) info.style = FontStyle::Italic;
        else if (version >= 4 && (fs & (1u << 9))) info.style = FontStyle::Oblique;
    } else {
        info.weight = (mac_style & 1u) ? 700 : 400;
        if (mac_style & 2u) info.style = FontStyle::Italic;
    }
    // The 32-bit value at byte 12 is the fixed-pitch flag. Any nonzero value counts, and a table
    // too short to hold it gives false.
    if (auto post = sf.table(make_tag('p', 'o', 's', 't')))
        info.monospaced = ByteReader(*post).u32(12).value_or(0) != 0;
    return info;
}

bool has_char(const FontDatabase& db, FaceId id, char32_t c) {
    const FaceInfo* f = db.face(id);
    if (!f) return false;
    // The face is parsed again on each call, so testing many characters repeats that work for
    // every one.
    auto sf = SfntFace::parse(f->data.span(), f->index);
    return sf && sf->glyph_index(c).has_value();
}

std::vector<FaceId> FontDatabase::load_font_data(SharedBytes bytes) {
    std::vector<FaceId> ids;
    const std::uint32_t n = face_count(bytes.span());
    for (std::uint32_t i = 0; i < n; ++i) {
        auto info = parse_face_info(bytes.span(), i);
        if (!info) continue;
        // Storing the bytes with the face's index lets has_char parse the same face again later.
        info->data = bytes;
        ids.push_back(push_face_info(std::move(info).value()));
    }
    return ids;
}

Result<std::vector<FaceId>> FontDatabase::load_font_file(const std::filesystem::path& path) {
    VEL_TRY(auto bytes, read_font_file(path));
    auto ids = load_font_data(SharedBytes(std::move(bytes)));
    // The path is filled in after registration because load_font_data knows only bytes.
    // ensure_font_file later finds the faces by this exact string.
    for (FaceId id : ids)
        for (auto& e : faces_)
            if (e.id == id) e.info.path = path.string();
    return ids;
}

Result<std::vector<FaceId>> FontDatabase::ensure_font_file(const std::filesystem::path& path) {
    std::vector<FaceId> ids;
    const std::string key = path.string();
    // Paths compare as text, so a.ttf and ./a.ttf count as different files and each gets loaded.
    for (const auto& e : faces_)
        if (e.info.path == key) ids.push_back(e.id);
    if (!ids.empty()) return ids;
    return load_font_file(path);
}

FaceId FontDatabase::push_face_info(FaceInfo info) {
    const FaceId id{next_id_++};
    // The size before the append is the index the new entry will take, so this must come before
    // push_back.
    position_[id.value] = faces_.size();
    faces_.push_back({id, std::move(info)});
    return id;
}

bool FontDatabase::remove_face(FaceId id) {
    auto it = position_.find(id.value);
    if (it == position_.end()) return false;
    const std::size_t at = it->second;
    position_.erase(it);
    faces_.erase(faces_.begin() + static_cast<std::ptrdiff_t>(at));
    // Erasing shifts later entries down by one while their ids stay the same. With ids 1, 2, 3 at
    // indices 0, 1, 2, removing id 2 leaves id 3 at index 1.
    for (std::size_t i = at; i < faces_.size(); ++i) position_[faces_[i].id.value] = i;
    return true;
}

const FaceInfo* FontDatabase::face(FaceId id) const {
    auto it = position_.find(id.value);
    // The pointer refers into faces_, so adding or removing a face can invalidate it.
    return it == position_.end() ? nullptr : &faces_[it->second].info;
}

const std::string& FontDatabase::family_name(const Family& f) const {
    switch (f.kind) {
        case Family::Kind::Serif: return serif_;
        case Family::Kind::SansSerif: return sans_serif_;
        case Family::Kind::Cursive: return cursive_;
        case Family::Kind::Fantasy: return fantasy_;
        case Family::Kind::Monospace: return monospace_;
        // A plain name leaves the switch and returns f.name, so the result may refer into the
        // caller's Family rather than the database.
        case Family::Kind::Name: break;
    }
    return f.name;
}

namespace {

bool same_family_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Only A to Z are folded. Bytes outside ASCII must match exactly, so accented letters in
        // UTF-8 stay case-sensitive.
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Of the values present, the nearest on the preferred side of `want`, else the
// nearest on the other side.
template <class Pred>
int nearest(const std::vector<int>& values, int want, Pred preferred) {
    // Here -1 means nothing found yet, which works because stretches and weights are not negative.
    // On equal distance the earlier value stays.
    int best_pref = -1, best_other = -1;
    for (int v : values) {
        int& best = preferred(v) ? best_pref : best_other;
        if (best < 0 || std::abs(v - want) < std::abs(best - want)) best = v;
    }
    return best_pref >= 0 ? best_pref : best_other;
}

// CSS Fonts matching (stretch, then style, then weight) within one family.
const FontDatabase::Entry* best_match(std::vector<const FontDatabase::Entry*> set, const FontQuery& q) {
    // This reads set at the time of the call, so weights, taken after the stretch and style
    // filters, covers only the faces still in play.
    auto values = [&](auto get) {
        std::vector<int> v;
        for (auto* e : set) v.push_back(get(e->info));
        return v;
    };
    auto has = [](const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); };

    const int want_s = static_cast<int>(q.stretch);
    const auto stretches = values([](const FaceInfo& f) { return static_cast<int>(f.stretch); });
    // Without an exact match, widths up to Normal look narrower first and larger ones look wider
    // first. Wanting 7 with 6 and 9 present gives 9, although 6 is closer.
    const int s = has(stretches, want_s)
                      ? want_s
                      : want_s <= static_cast<int>(FontStretch::Normal)
                            ? nearest(stretches, want_s, [&](int v) { return v < want_s; })
                            : nearest(stretches, want_s, [&](int v) { return v > want_s; });
    std::erase_if(set, [&](auto* e) { return static_cast<int>(e->info.stretch) != s; });

    // The wanted style picks the row, so the rows must follow the numeric order of FontStyle:
    // Normal, Italic, Oblique.
    static constexpr FontStyle pref[3][3] = {{FontStyle::Normal, FontStyle::Oblique, FontStyle::Italic},
                                             {FontStyle::Italic, FontStyle::Oblique, FontStyle::Normal},
                                             {FontStyle::Oblique, FontStyle::Italic, FontStyle::Normal}};
    for (FontStyle st : pref[static_cast<int>(q.style)]) {
        if (std::any_of(set.begin(), set.end(), [&](auto* e) { return e->info.style == st; })) {
            std::erase_if(set, [&](auto* e) { return e->info.style != st; });
            break;
        }
    }

    const int w = q.weight;
    const auto weights = values([](const FaceInfo& f) { return static_cast<int>(f.weight); });
    int chosen;
    // Wanting 420 with 300 and 500 present gives 500, through the special case for the middle
    // weights. Wanting 600 with 500 and 800 present gives 800, since heavier is preferred above
    // 500.
    if (has(weights, w)) chosen = w;
    else if (w >= 400 && w < 450 && has(weights, 500)) chosen = 500;
    else if (w >= 450 && w <= 500 && has(weights, 400)) chosen = 400;
    else if (w <= 500) chosen = nearest(weights, w, [&](int v) { return v <= w; });
    else chosen = nearest(weights, w, [&](int v) { return v >= w; });
    // Faces equal in stretch, style and weight are settled by load order: the earliest wins.
    for (auto* e : set)
        if (e->info.weight == chosen) return e;
    return nullptr;
}

}  // namespace

std::optional<FaceId> FontDatabase::query(const FontQuery& q) const {
    for (const auto& fam : q.families) {
        const std::string& name = family_name(fam);
        // A face qualifies through any of its family names, not just the English one. The pointers
        // stay valid because nothing changes faces_ during the query.
        std::vector<const Entry*> candidates;
        for (const auto& e : faces_)
            if (std::any_of(e.info.families.begin(), e.info.families.end(),
                            [&](const FamilyName& n) { return same_family_name(n.name, name); }))
                candidates.push_back(&e);
        if (candidates.empty()) continue;
        if (const Entry* e = best_match(std::move(candidates), q)) return e->id;
    }
    return std::nullopt;
}

}  // namespace vel::fonts
