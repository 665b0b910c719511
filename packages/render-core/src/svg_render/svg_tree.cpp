/*
 * Parses overlay text into an editable libxml2 document and writes it back as UTF-8, and
 * separately loads SVG text into librsvg, to be rasterised through Cairo into an RGBA pixmap. The
 * two trees share no nodes; serialised text is what can pass from one to the other. Librsvg is
 * reached through a table of function pointers filled on the first load, so render_tree relies on
 * a tree that SvgTree::load has produced. Failures come back as error results.
 */
#include "svg_render/svg_tree.h"

#include <cairo.h>
#include <dlfcn.h>
#include <librsvg/rsvg.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cmath>
#include <cstring>
#include <mutex>

namespace vel::svg_render {

namespace {

// The parser's global state must be set up before threads parse side by side; call_once makes late
// callers wait until the first has finished.
void init_xml() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

std::string trimmed(const char* s) {
    // Null counts as empty. Only the tail is cut, since libxml2 ends its messages with a line feed
    // that would otherwise stand before the appended position.
    std::string out = s ? s : "";
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ' || out.back() == '\r')) out.pop_back();
    return out;
}

// Entity references survive only as unexpanded nodes; they would dangle once
// the DTD holding their declarations goes, so they go first.
void drop_entity_refs(xmlNode* node) {
    while (node) {
        // The successor is read first because xmlFreeNode releases the node together with its
        // links.
        xmlNode* next = node->next;
        if (node->type == XML_ENTITY_REF_NODE) {
            xmlUnlinkNode(node);
            xmlFreeNode(node);
        } else {
            if (node->type == XML_ELEMENT_NODE) {
                // libxml2 keeps an attribute's value as child nodes, so a reference such as
                // fill="&c;" sits there and not among the element's children.
                for (xmlAttr* a = node->properties; a; a = a->next) drop_entity_refs(a->children);
            }
            if (node->type != XML_DTD_NODE) drop_entity_refs(node->children);
        }
        node = next;
    }
}

// Keeps the first error: later ones are mostly consequences of it.
void keep_first_error(void* user_data, xmlErrorPtr error) {
    // The parser passes its context as the user data unless told otherwise, and parse stores the
    // address of its string in _private.
    auto* ctxt = static_cast<xmlParserCtxtPtr>(user_data);
    auto* first = static_cast<std::string*>(ctxt->_private);
    // A filled string marks the first error as taken, and warnings lie below XML_ERR_ERROR. The
    // column comes from int2.
    if (!first || !first->empty() || !error || error->level < XML_ERR_ERROR) return;
    *first = trimmed(error->message) + " (line " + std::to_string(error->line) + ", column " +
             std::to_string(error->int2) + ")";
}

// librsvg and the libraries under it (Pango, GdkPixbuf, GIO and theirs) are a
// large share of a process's start-up when linked, and only SVG documents need
// them: they are loaded with the first document.
struct Rsvg {
    decltype(&rsvg_handle_new_from_data) new_from_data = nullptr;
    decltype(&rsvg_handle_set_dpi) set_dpi = nullptr;
    decltype(&rsvg_handle_get_intrinsic_size_in_pixels) intrinsic_size_in_pixels = nullptr;
    decltype(&rsvg_handle_get_intrinsic_dimensions) intrinsic_dimensions = nullptr;
    decltype(&rsvg_handle_render_document) render_document = nullptr;
};

constexpr const char* kRsvgLibrary = "librsvg-2.so.2";

template <class F>
bool bind(void* lib, const char* name, F& f) {
    f = reinterpret_cast<F>(::dlsym(lib, name));
    return f != nullptr;
}

// Nothing when the library or one of its functions is missing.
const Rsvg* rsvg() {
    // Runs once per process, and a failure is remembered too: later documents get the same null
    // without another attempt. The library handle stays open, so the pointers remain valid.
    static const Rsvg* const api = []() -> const Rsvg* {
        void* lib = ::dlopen(kRsvgLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!lib) return nullptr;
        static Rsvg r;
        // The chain stops at the first missing symbol, and a partly filled table is not handed
        // out.
        const bool bound = bind(lib, "rsvg_handle_new_from_data", r.new_from_data) &&
                           bind(lib, "rsvg_handle_set_dpi", r.set_dpi) &&
                           bind(lib, "rsvg_handle_get_intrinsic_size_in_pixels", r.intrinsic_size_in_pixels) &&
                           bind(lib, "rsvg_handle_get_intrinsic_dimensions", r.intrinsic_dimensions) &&
                           bind(lib, "rsvg_handle_render_document", r.render_document);
        return bound ? &r : nullptr;
    }();
    return api;
}

}  // namespace

Error parse_failed(std::string_view message) {
    return err("SVG overlay parse failed: " + std::string(message));
}

void XmlTree::Free::operator()(xmlDoc* d) const { xmlFreeDoc(d); }

Result<XmlTree> XmlTree::parse(std::string_view text) {
    // The limit also keeps the later conversion of the size to int exact: 64 MiB is 67,108,864
    // bytes.
    if (text.size() > kMaxDocumentBytes) return parse_failed("document larger than 64 MiB");
    init_xml();
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) return parse_failed("out of memory");
    std::string first_error;
    ctxt->_private = &first_error;
    ctxt->sax->serror = keep_first_error;
    // No XML_PARSE_NOENT, XML_PARSE_DTDLOAD, XML_PARSE_DTDATTR or XML_PARSE_HUGE.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDoc* doc = xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), nullptr, nullptr, options);
    std::string message;
    if (!doc || !ctxt->wellFormed) {
        // The record belongs to the context, so its text is copied into message before the context
        // is freed.
        const xmlError* e = xmlCtxtGetLastError(ctxt);
        if (!first_error.empty()) {
            message = first_error;
        } else if (e && e->message) {
            message = trimmed(e->message) + " (line " + std::to_string(e->line) + ", column " +
                      std::to_string(e->int2) + ")";
        } else {
            message = "not a well-formed XML document";
        }
        if (doc) xmlFreeDoc(doc);
        doc = nullptr;
    }
    xmlFreeParserCtxt(ctxt);
    if (!doc) return parse_failed(message);
    XmlTree tree;
    tree.doc_.reset(doc);
    if (!xmlDocGetRootElement(doc)) return parse_failed("document has no root element");
    drop_entity_refs(doc->children);
    if (xmlDtd* dtd = xmlGetIntSubset(doc)) {
        // Unlinking also clears the document's pointer to the subset; otherwise xmlFreeDoc would
        // free it a second time.
        xmlUnlinkNode(reinterpret_cast<xmlNode*>(dtd));
        xmlFreeDtd(dtd);
    }
    return tree;
}

std::string XmlTree::serialise() const {
    xmlChar* mem = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc_.get(), &mem, &size, "UTF-8");
    std::string out;
    if (mem) {
        out.assign(reinterpret_cast<const char*>(mem), static_cast<std::size_t>(size));
        xmlFree(mem);
    }
    return out;
}

void SvgTree::Unref::operator()(RsvgHandle* h) const { g_object_unref(h); }

Result<SvgTree> SvgTree::load(std::string_view text) {
    if (text.size() > kMaxDocumentBytes) return parse_failed("document larger than 64 MiB");
    const Rsvg* api = rsvg();
    if (!api) return parse_failed(std::string(kRsvgLibrary) + " could not be loaded");
    GError* error = nullptr;
    RsvgHandle* handle = api->new_from_data(reinterpret_cast<const guint8*>(text.data()), text.size(), &error);
    if (!handle) {
        std::string message = error && error->message ? trimmed(error->message) : "unknown error";
        if (error) g_error_free(error);
        return parse_failed(message);
    }
    SvgTree tree;
    tree.handle_.reset(handle);
    // Set before the size is asked for, because physical units depend on it: at 96 dpi a width of
    // 1in comes out as 96 pixels.
    api->set_dpi(handle, 96.0);
    gdouble w = 0, h = 0;
    if (api->intrinsic_size_in_pixels(handle, &w, &h) && w > 0 && h > 0 && std::isfinite(w) &&
        std::isfinite(h)) {
        tree.width_ = w;
        tree.height_ = h;
    } else {
        // Reached for instance with percentage sizes, which have no pixel value here: a view box
        // of 0 0 400 200 then gives 400 x 200.
        gboolean has_w = FALSE, has_h = FALSE, has_vb = FALSE;
        RsvgLength lw{}, lh{};
        RsvgRectangle vb{};
        api->intrinsic_dimensions(handle, &has_w, &lw, &has_h, &lh, &has_vb, &vb);
        if (has_vb && vb.width > 0 && vb.height > 0) {
            tree.width_ = vb.width;
            tree.height_ = vb.height;
        }
    }
    return tree;
}

Result<Pixmap> render_tree(const SvgTree& tree, std::uint32_t width, std::uint32_t height) {
    auto no_pixmap = [&] {
        return err("Could not allocate overlay pixmap " + std::to_string(width) + "\u00d7" + std::to_string(height));
    };
    // Both sides and the product are bounded: 16384 x 16384 is exactly 2^28 pixels and passes. The
    // side limit also keeps width * 4 within int.
    if (width == 0 || height == 0 || width > kMaxPixmapSide || height > kMaxPixmapSide ||
        std::uint64_t{width} * height > kMaxPixmapPixels) {
        return no_pixmap();
    }
    const int stride = static_cast<int>(width) * 4;
    if (cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, static_cast<int>(width)) != stride) return no_pixmap();
    Pixmap pm;
    pm.width = width;
    pm.height = height;
    try {
        pm.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
    } catch (const std::bad_alloc&) {
        return no_pixmap();
    }
    // The surface borrows the pixel buffer, which must not be resized or freed until the surface
    // is destroyed.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(pm.pixels.data(), CAIRO_FORMAT_ARGB32,
                                                                   static_cast<int>(width),
                                                                   static_cast<int>(height), stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return no_pixmap();
    }
    cairo_t* cr = cairo_create(surface);
    // Single precision as the rest of the overlay geometry; no translation.
    const float sx = static_cast<float>(width) / static_cast<float>(tree.width());
    // The axes scale independently: a 200 x 100 tree drawn at 400 x 400 gets factors 2 and 4 and
    // is stretched.
    const float sy = static_cast<float>(height) / static_cast<float>(tree.height());
    cairo_scale(cr, sx, sy);
    RsvgRectangle viewport{0, 0, tree.width(), tree.height()};
    GError* error = nullptr;
    // A tree exists only once the library is loaded.
    const bool drawn = rsvg()->render_document(tree.handle(), cr, &viewport, &error);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    if (!drawn) {
        std::string message = error && error->message ? trimmed(error->message) : "unknown error";
        if (error) g_error_free(error);
        return err("SVG overlay rendering failed: " + message);
    }
    // Cairo's native-endian ARGB words to bytes R, G, B, A (both premultiplied).
    std::uint8_t* p = pm.pixels.data();
    const std::size_t n = static_cast<std::size_t>(width) * height;
    for (std::size_t i = 0; i < n; ++i, p += 4) {
        std::uint32_t v;
        // Reading a native word makes the shifts independent of byte order: 0x80402010 becomes the
        // bytes 40, 20, 10, 80. memcpy avoids an aliased access.
        std::memcpy(&v, p, 4);
        p[0] = static_cast<std::uint8_t>(v >> 16);
        p[1] = static_cast<std::uint8_t>(v >> 8);
        p[2] = static_cast<std::uint8_t>(v);
        p[3] = static_cast<std::uint8_t>(v >> 24);
    }
    return pm;
}

}  // namespace vel::svg_render
