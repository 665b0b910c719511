// The SVG documents of the overlay parts that go through the SVG renderer:
// boundary (wash, fill, outline, texts), free texts, base dot, label box
// shadow, anchor pin and house. Pure functions of their inputs.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fonts/render_options.h"

namespace vel::svg_overlay {

// One text drawn through the SVG path, centred on (x, y).
struct BoundaryText {
    std::string content;
    std::string color;
    std::string bg_color;
    std::string family;  // comma-separated list; empty means sans-serif
    float x = 0;
    float y = 0;
    float rotation = 0;
    float font_size = 0;
    float bg_opacity = 0;
    float bg_radius = 0;
    bool show_background = false;
};

struct BoundarySvgParams {
    std::vector<std::pair<float, float>> points;
    std::vector<bool> smooth;
    std::string stroke_color;
    std::string fill_color;
    std::string outside_color;
    std::vector<BoundaryText> texts;
    float width = 0;
    float height = 0;
    float stroke_width = 0;
    float fill_opacity = 0;
    float outside_opacity = 0;
};

struct ShadowSpec {
    float dy_factor = 0;
    float blur_factor = 0;
    float opacity = 0;
};

std::string svg_boundary(const BoundarySvgParams& p);

// The <text> element (with its background box and rotation group) of one text;
// empty for empty content.
std::string boundary_text_element(const BoundaryText& t);

std::string svg_base_dot(fonts::PreviewEngine engine, uint32_t width, uint32_t height, const std::string& colour, float cx,
                         float cy, float u, float opacity, ShadowSpec shadow);

std::string svg_anchor_pin(fonts::PreviewEngine engine, uint32_t width, uint32_t height, const std::string& fill,
                           const std::string& dot, float x, float y, float u, float opacity);

std::string svg_anchor_house(fonts::PreviewEngine engine, uint32_t width, uint32_t height, const std::string& fill,
                             const std::string& stroke, float x, float y, float u, float opacity);

std::string svg_label_box_shadow(fonts::PreviewEngine engine, uint32_t width, uint32_t height, bool masked, float bx,
                                 float by, float bw, float bh, float radius, float u, float opacity);

}  // namespace vel::svg_overlay
