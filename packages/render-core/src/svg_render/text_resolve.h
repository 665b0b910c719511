// Resolving a <text> element of a parsed document into the text element the
// layout takes: chunks and spans from its tspan and textPath children with
// their computed styles, the per-character position lists, and the absolute
// transform from its ancestors.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "svg_text/text_element.h"

typedef struct _xmlDoc xmlDoc;
typedef struct _xmlNode xmlNode;

namespace vel::svg_render {

// What resolution needs from the whole document.
struct DocumentScope {
    std::unordered_map<std::string, xmlNode*> ids;  // first element with each id
    // Gradients outside any text (those stay in the tree while texts are replaced).
    std::unordered_map<std::string, xmlNode*> gradients;
    float viewport_width = 100;                      // for percentages
    float viewport_height = 100;
    std::string default_family = "Inter 24pt";

    static DocumentScope of(xmlDoc* doc);
};

// True for an element in the SVG namespace (or in none) with this local name.
bool is_svg_element(const xmlNode* node, const char* name);

// The element resolved; nothing when it draws nothing by itself (display none,
// no characters left after white-space handling).
std::optional<svg_text::TextElement> resolve_text(xmlNode* text, const DocumentScope& scope);

}  // namespace vel::svg_render
