// Writes the drawing nodes of laid-out text as SVG elements, for putting them
// into the document in place of the <text> element they came from.
#pragma once

#include <string>

#include "svg_text/tree.h"

namespace vel::svg_render {

// The SVG and XLink namespace names every written element lives in.
inline constexpr const char* kSvgNamespace = "http://www.w3.org/2000/svg";
inline constexpr const char* kXlinkNamespace = "http://www.w3.org/1999/xlink";

// Appends the markup of one node. Paths with a non-finite coordinate and
// images without PNG data or without area are left out.
void write_node(const svg_text::Node& node, std::string& out);

// "matrix(a b c d e f)".
std::string matrix_text(const svg_text::Transform& t);
// Path data "M x y L x y Q .. C .. Z"; empty when a coordinate is not finite.
std::string path_data(const svg_text::Path& path);

}  // namespace vel::svg_render
