// Which web engine's layout and which platform text stack's metrics the export
// reproduces. Built once per export by the host and read by every face.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <variant>

namespace vel::fonts {

enum class PreviewEngine : std::uint8_t { WebKit = 0, Blink = 1 };

// A 4-byte OpenType tag packed big-endian ('wght' = 0x77676874), as HarfBuzz packs it.
using Tag = std::uint32_t;
constexpr Tag make_tag(char a, char b, char c, char d) {
    return Tag(std::uint8_t(a)) << 24 | Tag(std::uint8_t(b)) << 16 | Tag(std::uint8_t(c)) << 8 | Tag(std::uint8_t(d));
}

struct AxisValue {
    Tag tag = 0;
    float value = 0.0f;
    friend bool operator==(const AxisValue&, const AxisValue&) = default;
};

// (ascent, descent), descent positive.
struct AscentDescent {
    double ascent = 0.0;
    double descent = 0.0;
};

// Host function: face bytes, face index, variation coordinates and a size in
// pixels; nothing when the host cannot build the font. Must be callable from
// any thread.
using AscentDescentFn = std::optional<AscentDescent> (*)(std::span<const std::uint8_t> face, std::uint32_t index,
                                                         std::span<const AxisValue> coords, double size);

struct TextStack {
    struct CoreText {
        AscentDescentFn ascent_descent = nullptr;  // null: the host gives no answer
    };
    struct DirectWrite {};
    struct FontTables {};  // metrics from the font's own tables only

    std::variant<CoreText, DirectWrite, FontTables> stack = FontTables{};

    const CoreText* core_text() const { return std::get_if<CoreText>(&stack); }
    bool is_direct_write() const { return std::holds_alternative<DirectWrite>(stack); }
    bool is_font_tables() const { return std::holds_alternative<FontTables>(stack); }
};

struct RenderOptions {
    PreviewEngine engine = PreviewEngine::WebKit;
    TextStack text_stack;
};

}  // namespace vel::fonts
