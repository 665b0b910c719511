// The font database shared by the SVG text layout, the label engine and the
// system font service: faces from bytes in memory or from files read once
// into shared bytes, their names, style, weight and stretch, and the
// CSS-style best-match query.
//
// Faces keep their bytes for as long as the database (or a copy of it) holds
// them; nothing re-reads or maps a file after loading, so a file changed or
// truncated meanwhile cannot break a render.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/result.h"
#include "fonts/face_info.h"
#include "fonts/shared_bytes.h"

namespace vel::fonts {

// A family in a query: a name, or one of the generic families that the
// database assigns to a name.
struct Family {
    enum class Kind { Name, Serif, SansSerif, Cursive, Fantasy, Monospace };
    Kind kind = Kind::Name;
    std::string name;

    static Family named(std::string n) { return {Kind::Name, std::move(n)}; }
    static Family generic(Kind k) { return {k, {}}; }
    bool operator==(const Family&) const = default;
};

struct FontQuery {
    std::vector<Family> families;
    std::uint16_t weight = 400;
    FontStretch stretch = FontStretch::Normal;
    FontStyle style = FontStyle::Normal;
};

inline constexpr std::uint16_t kEnglishUs = 0x0409;

// The family name tagged English (United States), else the first; null when
// the face has none.
const std::string* english_family(const FaceInfo& f);

// Reads the description of face `index` of the data (names, style, weight,
// stretch, monospace flag); data and path are left for the caller.
Result<FaceInfo> parse_face_info(std::span<const std::uint8_t> data, std::uint32_t index);

// True when the face's data parses and a Unicode character-map subtable maps
// c (the first subtable that knows c decides); false for a face that is gone.
bool has_char(const FontDatabase& db, FaceId id, char32_t c);

// Reads a regular file of at most 64 MiB.
Result<std::vector<std::uint8_t>> read_font_file(const std::filesystem::path& path);

class FontDatabase {
public:
    struct Entry {
        FaceId id;
        FaceInfo info;
    };

    // Registers every readable face of the data; unreadable faces are skipped.
    std::vector<FaceId> load_font_data(SharedBytes bytes);
    // Reads the file once and registers its faces over the shared bytes.
    Result<std::vector<FaceId>> load_font_file(const std::filesystem::path& path);
    // For loading faces on demand: the faces already loaded from this path, or
    // the file's faces loaded now.
    Result<std::vector<FaceId>> ensure_font_file(const std::filesystem::path& path);
    // Adds a described face under a new id.
    FaceId push_face_info(FaceInfo info);
    bool remove_face(FaceId id);

    const FaceInfo* face(FaceId id) const;
    const std::vector<Entry>& faces() const { return faces_; }
    std::size_t len() const { return faces_.size(); }
    bool is_empty() const { return faces_.empty(); }

    void set_serif_family(std::string name) { serif_ = std::move(name); }
    void set_sans_serif_family(std::string name) { sans_serif_ = std::move(name); }
    void set_cursive_family(std::string name) { cursive_ = std::move(name); }
    void set_fantasy_family(std::string name) { fantasy_ = std::move(name); }
    void set_monospace_family(std::string name) { monospace_ = std::move(name); }
    // The name a family stands for (generic families through their assignment).
    const std::string& family_name(const Family& f) const;

    // CSS font matching: the first family with any face wins; among its faces
    // the best by stretch, then style, then weight. Names compare ASCII
    // case-insensitively.
    std::optional<FaceId> query(const FontQuery& q) const;

private:
    std::vector<Entry> faces_;
    std::unordered_map<std::uint32_t, std::size_t> position_;  // id -> index in faces_
    std::uint32_t next_id_ = 1;
    std::string serif_ = "Times New Roman";
    std::string sans_serif_ = "Arial";
    std::string cursive_ = "Comic Sans MS";
    std::string fantasy_ = "Impact";
    std::string monospace_ = "Courier New";
};

}  // namespace vel::fonts
