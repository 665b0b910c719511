// The two trees an overlay document passes through: the XML tree we edit
// (libxml2, no network, no entities, no DTD) and the renderer's tree (librsvg),
// and rasterising the latter into a premultiplied pixmap.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"
#include "svg_render/render.h"

typedef struct _xmlDoc xmlDoc;
typedef struct _RsvgHandle RsvgHandle;

namespace vel::svg_render {

// Documents above this size are refused before parsing.
inline constexpr std::size_t kMaxDocumentBytes = 64u << 20;
// Largest pixmap side (the rasteriser's own limit) and pixel count.
inline constexpr std::uint32_t kMaxPixmapSide = 32767;
inline constexpr std::uint64_t kMaxPixmapPixels = std::uint64_t{1} << 28;

class XmlTree {
public:
    // Parses without network access and without expanding or loading any
    // entity or DTD; a document type declaration is dropped, and with it
    // every entity reference. The error is libxml2's message with its position.
    static Result<XmlTree> parse(std::string_view text);

    xmlDoc* doc() const { return doc_.get(); }
    std::string serialise() const;

private:
    struct Free {
        void operator()(xmlDoc* d) const;
    };
    std::unique_ptr<xmlDoc, Free> doc_;
};

class SvgTree {
public:
    // Loads a complete SVG document into the renderer. Only data: URLs and
    // same-document references resolve: the renderer gets no base location.
    static Result<SvgTree> load(std::string_view text);

    RsvgHandle* handle() const { return handle_.get(); }
    // The document's size in pixels: its width and height, else its view box,
    // else 100 x 100.
    double width() const { return width_; }
    double height() const { return height_; }

private:
    struct Unref {
        void operator()(RsvgHandle* h) const;
    };
    std::unique_ptr<RsvgHandle, Unref> handle_;
    double width_ = 100;
    double height_ = 100;
};

// Draws the tree scaled so that its size fills width x height pixels.
Result<Pixmap> render_tree(const SvgTree& tree, std::uint32_t width, std::uint32_t height);

// "SVG overlay parse failed: " + message.
Error parse_failed(std::string_view message);

}  // namespace vel::svg_render
