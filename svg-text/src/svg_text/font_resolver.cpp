/*
 * Chooses faces for text and reads from them the metrics that layout needs. Families parsed from
 * an attribute travel in a request that the default selector matches against the database, while
 * the fallback selector looks for another face holding a given character. load_font parses a face
 * and sets its variation axes before it reads metrics, because those depend on the axes. The
 * outline fallback sits apart from this in a process-wide slot that is filled at most once.
 */
#include "svg_text/font_resolver.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "common/byte_reader.h"
#include "common/numeric.h"
#include "font_db/sfnt.h"
#include "svg_text/log.h"

namespace vel::svg_text {

using fonts::Family;
using fonts::FontFace;
using fonts::make_tag;

namespace {

std::string_view trim_ascii_space(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r' ||
                          s.front() == '\f'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r' || s.back() == '\f'))
        s.remove_suffix(1);
    return s;
}

std::optional<Family::Kind> generic_kind(std::string_view s) {
    std::string lower(s);
    // Only ASCII letters are lowered, so the match does not depend on the locale.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower == "serif") return Family::Kind::Serif;
    if (lower == "sans-serif") return Family::Kind::SansSerif;
    if (lower == "cursive") return Family::Kind::Cursive;
    if (lower == "fantasy") return Family::Kind::Fantasy;
    if (lower == "monospace") return Family::Kind::Monospace;
    return std::nullopt;
}

std::string_view generic_keyword(Family::Kind k) {
    switch (k) {
        case Family::Kind::Serif: return "serif";
        case Family::Kind::SansSerif: return "sans-serif";
        case Family::Kind::Cursive: return "cursive";
        case Family::Kind::Fantasy: return "fantasy";
        case Family::Kind::Monospace: return "monospace";
        case Family::Kind::Name: break;
    }
    return "";
}

const std::string& face_name_for_log(const fonts::FaceInfo& f) {
    if (const std::string* n = fonts::english_family(f)) return *n;
    return f.post_script_name;
}

// A value with its metrics-variation delta, unless the sum leaves 16 bits.
std::int16_t with_mvar(const FontFace& face, fonts::Tag tag, std::int16_t value) {
    const float v = static_cast<float>(value) + face.metrics_variation(tag);
    // The negated range test also catches NaN, which returns the plain value. Truncation goes
    // toward zero: 500 with a delta of 1.7 gives 501, and -100 with -0.6 stays -100.
    if (!(v >= -32768.0f && v <= 32767.0f)) return value;
    return static_cast<std::int16_t>(std::trunc(v));
}

}  // namespace

std::vector<Family> parse_font_families(std::string_view value) {
    std::vector<Family> out;
    size_t start = 0;
    // After a trailing comma start equals the size, which gives one last empty item that is
    // skipped. The value 'Serif', serif, thus yields a named family, then the generic one, and
    // nothing more.
    while (start <= value.size()) {
        size_t comma = value.find(',', start);
        if (comma == std::string_view::npos) comma = value.size();
        std::string_view item = trim_ascii_space(value.substr(start, comma - start));
        start = comma + 1;
        if (item.empty()) continue;
        // The length test keeps a lone quote mark from counting as both the opening and the
        // closing one.
        const bool quoted = item.size() >= 2 && (item.front() == '\'' || item.front() == '"') &&
                            item.back() == item.front();
        if (quoted) {
            out.push_back(Family::named(std::string(item.substr(1, item.size() - 2))));
        } else if (auto k = generic_kind(item)) {
            out.push_back(Family::generic(*k));
        } else {
            out.push_back(Family::named(std::string(item)));
        }
    }
    return out;
}

FontDatabase& make_mut(DatabaseHandle& db) {
    if (!db) db = std::make_shared<FontDatabase>();
    else if (db.use_count() > 1) db = std::make_shared<FontDatabase>(*db);
    return *db;
}

FontSelector FontResolver::default_font_selector() {
    return [](const FontRequest& req, DatabaseHandle& db) -> std::optional<FaceId> {
        fonts::FontQuery q;
        q.families = req.families;
        // Added to the query alone, as a last resort. The warning below lists req.families and so
        // does not mention it.
        q.families.push_back(Family::generic(Family::Kind::Serif));
        q.weight = req.weight;
        q.stretch = req.stretch;
        q.style = req.style;
        // A missing database counts as no match and is logged like one.
        auto id = db ? db->query(q) : std::nullopt;
        if (!id) {
            std::string list;
            for (size_t i = 0; i < req.families.size(); ++i) {
                if (i) list += ", ";
                const Family& f = req.families[i];
                list += f.kind == Family::Kind::Name ? "\"" + f.name + "\"" : std::string(generic_keyword(f.kind));
            }
            log_warning("No match for '" + list + "' font-family.");
        }
        return id;
    };
}

FallbackSelector FontResolver::default_fallback_selector() {
    return [](char32_t c, std::span<const FaceId> used, std::uint16_t, DatabaseHandle& db) -> std::optional<FaceId> {
        if (!db || used.empty()) return std::nullopt;
        // Faces are tried in database order and the first that passes wins.
        for (const auto& e : db->faces()) {
            // Since used faces are skipped, a caller that adds each answer to the list runs out of
            // faces in the end and cannot loop forever.
            if (std::find(used.begin(), used.end(), e.id) != used.end()) continue;
            const fonts::FaceInfo* base = db->face(used[0]);
            if (!base) return std::nullopt;
            // A face is passed over only when style, weight and stretch all differ from the base;
            // sharing one is enough, so an italic 400 may stand in for an upright 400.
            if (e.info.style != base->style && e.info.weight != base->weight && e.info.stretch != base->stretch)
                continue;
            if (!has_char(*db, e.id, c)) continue;
            log_warning("Fallback from " + face_name_for_log(*base) + " to " + face_name_for_log(e.info) + ".");
            return e.id;
        }
        return std::nullopt;
    };
}


void set_weight(FontFace& face, std::uint16_t weight, bool blink_metrics) {
    const bool has_stat = face.sfnt().has_table(make_tag('S', 'T', 'A', 'T'));
    const fonts::WeightAxes a = fonts::weight_axes(
        static_cast<float>(weight), blink_metrics ? fonts::PreviewEngine::Blink : fonts::PreviewEngine::WebKit,
        has_stat);
    face.set_variation(make_tag('w', 'g', 'h', 't'), a.wght);
    face.set_variation(make_tag('w', 'd', 't', 'h'), a.wdth);
    face.set_variation(make_tag('s', 'l', 'n', 't'), 0.0f);
}

namespace {

// OS/2 sxHeight (table version 2 or later, at least 88 bytes) with the xhgt
// delta of a variable face. Blink truncates the delta; FreeType, under
// WebKitGTK, rounds it (551.998 gives 552).
std::optional<std::int16_t> os2_x_height(const FontFace& face, bool round_delta) {
    auto os2 = face.sfnt().table(make_tag('O', 'S', '/', '2'));
    // The field takes up bytes 86 and 87, so 88 bytes is the shortest table that holds it.
    if (!os2 || os2->size() < 88) return std::nullopt;
    ByteReader r(*os2);
    if (r.u16(0).value_or(0) < 2) return std::nullopt;
    auto v = r.i16(86);
    if (!v) return std::nullopt;
    if (!face.is_variable()) return *v;
    if (!round_delta) return with_mvar(face, make_tag('x', 'h', 'g', 't'), *v);
    const double sum = double(*v) + double(face.metrics_variation(make_tag('x', 'h', 'g', 't')));
    // The limits reach half a unit past the 16-bit range because rounding brings such sums back:
    // 32767.4 gives 32767. NaN fails the test and leaves the plain value.
    if (!(sum >= -32768.5 && sum < 32767.5)) return *v;
    return saturating_round<std::int16_t>(sum);
}

}  // namespace

std::optional<std::int16_t> preview_x_height(bool blink_metrics, const FontFace& face) {
    // Nothing more is tried for Blink here; load_font derives a height itself when this gives none
    // or zero.
    if (blink_metrics) return os2_x_height(face, false);
    // WebKitGTK: a non-zero sxHeight, else the top of the drawn 'x', else the
    // ascent (measured with tests/font_db/webkit_probe).
    if (auto os2 = os2_x_height(face, true); os2 && *os2 != 0) return os2;
    if (auto g = face.glyph_index(U'x'))
        if (auto top = face.glyph_y_max(*g)) return top;
    return face.ascender();
}

std::shared_ptr<const ResolvedFont> load_font(const FontDatabase& db, FaceId id, std::uint16_t weight,
                                              bool blink_metrics) {
    const fonts::FaceInfo* info = db.face(id);
    if (!info) return nullptr;
    auto parsed = FontFace::parse(info->data, info->index);
    if (!parsed) return nullptr;
    FontFace& face = *parsed;
    // Must come before the metric reads below, since the variation deltas and the x-height depend
    // on the axes set here.
    set_weight(face, weight, blink_metrics);

    ResolvedFont r;
    r.id = id;
    r.weight = weight;
    r.blink_metrics = blink_metrics;
    r.units_per_em = face.units_per_em();
    // ResolvedFont::scale divides by this value.
    if (r.units_per_em == 0) return nullptr;
    const int upem = r.units_per_em;
    r.ascent = face.ascender();
    r.descent = face.descender();

    auto xh = preview_x_height(blink_metrics, face);
    if (xh && *xh > 0) {
        r.x_height = static_cast<std::uint16_t>(*xh);
    } else {
        // Without a usable x-height, 45 percent of ascent minus descent is taken: 800 and -200
        // give 1000, hence 450. A result below 1 or above 65535 rejects the face, so x_height is
        // never zero in a loaded font.
        const auto height = static_cast<std::int16_t>(r.ascent - r.descent);
        const float v = static_cast<float>(height) * 0.45f;
        const long t = saturating_trunc<long>(v);
        if (t < 1 || t > 65535) return nullptr;
        r.x_height = static_cast<std::uint16_t>(t);
    }

    auto os2 = face.sfnt().table(make_tag('O', 'S', '/', '2'));
    if (os2) {
        ByteReader o(*os2);
        // A table too short for a field reads as 0, and the variation delta is added to that 0.
        r.line_through_position = with_mvar(face, make_tag('s', 't', 'r', 'o'), o.i16(28).value_or(0));
        r.subscript_offset = with_mvar(face, make_tag('s', 'b', 'y', 'o'), o.i16(16).value_or(0));
        r.superscript_offset = with_mvar(face, make_tag('s', 'p', 'y', 'o'), o.i16(24).value_or(0));
    } else {
        r.line_through_position = static_cast<std::int16_t>(r.x_height / 2);
        // A fifth and two fifths of the em below and above the baseline.
        r.subscript_offset = saturating_round<std::int16_t>(static_cast<float>(upem) * 0.2f);
        r.superscript_offset = saturating_round<std::int16_t>(static_cast<float>(upem) * 0.4f);
    }

    auto post = face.sfnt().table(make_tag('p', 'o', 's', 't'));
    // A twelfth of the em in whole units, so 1000 gives 83; the lower limit of 1 matters when the
    // em is under 12 units.
    const std::uint16_t fallback_thickness = static_cast<std::uint16_t>(std::max(1, upem / 12));
    // The two underline fields fill bytes 8 to 11, so this size check is what lets both reads
    // below be dereferenced without a test.
    if (post && post->size() >= 12) {
        ByteReader p(*post);
        r.underline_position = with_mvar(face, make_tag('u', 'n', 'd', 'o'), *p.i16(8));
        const std::int16_t t = with_mvar(face, make_tag('u', 'n', 'd', 's'), *p.i16(10));
        // Zero and negative values are replaced before the cast, which would turn a negative one
        // into a huge unsigned thickness.
        r.underline_thickness = t < 1 ? fallback_thickness : static_cast<std::uint16_t>(t);
    } else {
        // A ninth of the em below the baseline: 1000 units give -111.
        r.underline_position = static_cast<std::int16_t>(-(upem / 9));
        r.underline_thickness = fallback_thickness;
    }
    return std::make_shared<const ResolvedFont>(r);
}

namespace {
std::mutex fallback_mutex;
// Writers take the mutex so that two of them cannot both find the slot empty. Readers take no
// lock: the release store paired with the acquire load means that whoever sees the pointer also
// sees the finished function behind it.
std::atomic<const fonts::OutlineFallbackFn*> fallback_slot{nullptr};
}  // namespace

bool set_outline_fallback(fonts::OutlineFallbackFn fn) {
    std::lock_guard lock(fallback_mutex);
    if (fallback_slot.load(std::memory_order_acquire)) return false;
    // Stored for the life of the process.
    fallback_slot.store(new fonts::OutlineFallbackFn(std::move(fn)), std::memory_order_release);
    return true;
}

// Null until a function has been set, so callers test the pointer, and outline_path also tests
// that the function is not empty.
const fonts::OutlineFallbackFn* outline_fallback() { return fallback_slot.load(std::memory_order_acquire); }

}  // namespace vel::svg_text
