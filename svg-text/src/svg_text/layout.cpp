#include "svg_text/layout.h"

namespace vel::svg_text {

std::optional<LayoutResult> layout_text(const TextElement&, const FontResolver&, DatabaseHandle&, bool) {
  return std::nullopt;
}

std::optional<PathNode> convert_decoration(float, bool, const TextDecorationStyle&, std::uint16_t, std::uint16_t,
                                           const std::vector<DecorationSpan>&, float, const Transform&) {
  return std::nullopt;
}

}  // namespace vel::svg_text
