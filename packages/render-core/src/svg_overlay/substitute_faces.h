// Substitute faces for characters a text's own face lacks, chosen as the web
// preview would: through the host's substitute-font service when it knows
// system fonts, else among the built-in faces by a fixed ranking.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "svg_overlay/font_context.h"

namespace vel::svg_overlay {

// Ranking of candidate faces: a style equal to `style` first, then the
// nearest weight; the first candidate wins ties. Nothing when no candidates.
std::optional<fonts::FaceId> rank_builtin(const fonts::FontDatabase& db, std::span<const fonts::FaceId> candidates,
                                          fonts::FontStyle style, std::uint16_t weight);

// Family class of a face for the host's choice: 1 serif, 2 monospace, else 0.
std::uint8_t family_kind(const fonts::FaceInfo& face);

// The fallback selector of one SVG render, with the render's donor map and the
// list of faces the preview would embolden.
class SvgSubstitutes : public std::enable_shared_from_this<SvgSubstitutes> {
public:
    static std::shared_ptr<SvgSubstitutes> make(const FontContext& ctx);

    std::optional<fonts::FaceId> select(char32_t c, std::span<const fonts::FaceId> used, std::uint16_t weight,
                                        svg_text::DatabaseHandle& db);
    // The selector to install in the layout's resolver (keeps this object alive).
    svg_text::FallbackSelector selector();
    // Faces of the render's database that the preview draws with synthetic bold.
    std::vector<fonts::FaceId> emboldened() const;

private:
    explicit SvgSubstitutes(const FontContext& ctx) : ctx_(ctx) {}

    const FontContext& ctx_;
    std::mutex map_mutex_;
    std::map<fonts::FaceId, fonts::FaceId> donor_map_;  // host face -> render face
    mutable std::mutex emboldened_mutex_;
    std::vector<fonts::FaceId> emboldened_;
};

// One substitute per character of a label (nothing where there is none),
// for the label engine.
std::vector<std::shared_ptr<const fonts::LabelDonor>> label_donors(const FontContext& ctx,
                                                                   const fonts::SharedBytes& label_font,
                                                                   std::uint16_t weight, std::uint8_t kind,
                                                                   std::span<const char32_t> chars);

}  // namespace vel::svg_overlay
