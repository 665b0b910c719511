// Places SVG text with our layout and with the web engines the preview runs
// on, and compares where the ink lands: the ink box of each text, and the
// rows a text decoration adds (the difference between the text drawn with and
// without it), segment by segment.
//   svg_text_reference [--webkit] [--chromium] [--check PX] [--out DIR]
// WebKitGTK needs a display (run under xvfb-run); Chromium runs headless.
#include <gtk/gtk.h>
#include <png.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fonts/builtin_fonts.h"
#include "fonts/font_store.h"
#include "support/fake_donor.h"
#include "svg_overlay/font_context.h"
#include "svg_render/render.h"

namespace fs = std::filesystem;
using vel::codec::Image;

namespace {

// The name is used in messages and as the stem of the output files, so it must be unique and valid
// in a path. The text goes into the markup unescaped, so it must not hold characters such as "<"
// or "&".
struct Case {
    const char* name;
    const char* text;
    int size;
    int weight;
    const char* anchor;
    float x, y;
    const char* baseline = "auto";  // dominant-baseline
};

// The document's size in pixels and the area in which ink is measured. The browser windows are 40
// px larger each way, and whatever falls beyond this area is ignored.
constexpr int kWidth = 320;
constexpr int kHeight = 120;

const Case kCases[] = {
    {"hxg-600-middle", "Hxg", 40, 600, "middle", 160, 70},
    {"hxg-400-start", "Hxg", 40, 400, "start", 40, 70},
    {"boundary-700-end", "Boundary 12", 24, 700, "end", 300, 60},
    // How the boundary texts are written: centred both ways.
    {"hxg-600-centred", "Hxg", 40, 600, "middle", 160, 60, "middle"},
};

// One document serves our renderer and the browsers, so a difference in the ink comes from the
// engines and not from the input. The output must fit in 512 bytes with its terminator, as
// snprintf cuts off the rest.
std::string svg_of(const Case& c) {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">"
                  "<text x=\"%g\" y=\"%g\" font-family=\"Inter\" font-size=\"%d\" font-weight=\"%d\" "
                  "text-anchor=\"%s\" dominant-baseline=\"%s\" fill=\"#000000\">%s</text></svg>",
                  kWidth, kHeight, kWidth, kHeight, c.x, c.y, c.size, c.weight, c.anchor, c.baseline, c.text);
    return buf;
}

std::string base64(const vel::fonts::SharedBytes& b) {
    gchar* s = g_base64_encode(b.data(), b.span().size());
    // The encoder returns a buffer that the caller has to free with g_free, so it is copied into
    // the string first.
    std::string out(s);
    g_free(s);
    return out;
}

// Embedding the font as data URLs makes the page independent of installed fonts and of the
// network. Without margins and with the SVG as a block, the document's origin is the page's pixel
// (0,0), so positions compare directly. Only weights 400 and 700 are declared; by the CSS matching
// rules a request for 600 takes the 700 face.
std::string html_of(const std::string& svg) {
    const auto* inter = vel::fonts::bundled("bundled:inter");
    return "<!doctype html><html><head><meta charset=\"utf-8\"><style>"
           "@font-face{font-family:'Inter';font-weight:400;src:url(data:font/ttf;base64," + base64(inter->regular) +
           ");}@font-face{font-family:'Inter';font-weight:700;src:url(data:font/ttf;base64," + base64(inter->bold) +
           ");}html,body{margin:0;padding:0;background:#fff;overflow:hidden;}svg{display:block;}</style></head><body>" +
           svg + "</body></html>";
}

// A decoration case: a decoration on <text> over "Ab", then a span moved by
// dy ("cd"), then "ef" (which stays moved), at one size.
struct DecorationCase {
    const char* name;
    const char* decoration;
    int size;
    int dy;
};

// The shifts of 10 px and more are far above the 1.5 px at which measure_decoration splits a line,
// so a decoration that follows the moved text shows as separate segments.
const DecorationCase kDecorationCases[] = {
    {"underline-dy-24", "underline", 24, 15},
    {"underline-dy-16", "underline", 16, 10},
    {"underline-dy-40", "underline", 40, 25},
    {"line-through-dy-24", "line-through", 24, 15},
    {"line-through-dy-16", "line-through", 16, 10},
    {"line-through-dy-40", "line-through", 40, 25},
    {"overline-dy-24", "overline", 24, 15},
    {"overline-dy-16", "overline", 16, 10},
    {"overline-dy-40", "overline", 40, 25},
    {"overline-dy-18", "overline", 18, 10},
    {"line-through-dy-18", "line-through", 18, 10},
};

// The flag changes nothing but the text-decoration attribute, whose three pieces become empty
// strings without it. The glyphs are therefore placed from the same input, and subtracting the two
// pictures leaves the decoration.
std::string decoration_svg(const DecorationCase& c, bool decorated) {
    char buf[768];
    std::snprintf(buf, sizeof buf,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">"
                  "<text x=\"20\" y=\"50\" font-family=\"Inter\" font-size=\"%d\" fill=\"#000000\"%s%s%s>"
                  "Ab<tspan dy=\"%d\">cd</tspan>ef</text></svg>",
                  kWidth, kHeight, kWidth, kHeight, c.size, decorated ? " text-decoration=\"" : "",
                  decorated ? c.decoration : "", decorated ? "\"" : "", c.dy);
    return buf;
}

struct Ink {
    bool found = false;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // inclusive pixel box
    // The box is inclusive, so 1 is added to reach the far edge of the last pixel: columns 10 to
    // 19 give (10 + 19 + 1) / 2 = 15.
    double cx() const { return (x0 + x1 + 1) / 2.0; }
    double cy() const { return (y0 + y1 + 1) / 2.0; }
};

// Pixels clearly darker than the white page, within the document's area.
Ink ink_of(const std::vector<std::uint8_t>& rgba, int w, int h) {
    // The minimums start past the area and the maximums at -1, so the first dark pixel sets all
    // four sides. Without one, found stays false and the box has no meaning.
    Ink ink{false, kWidth, kHeight, -1, -1};
    for (int y = 0; y < std::min(h, kHeight); ++y)
        for (int x = 0; x < std::min(w, kWidth); ++x) {
            // The row step is the picture's own width w, which may exceed kWidth; a Chromium
            // screenshot is wider than the document.
            const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
            // Pixels with a mean channel value above 160 count as paper, so faint antialiasing at
            // glyph edges does not widen the box. Alpha is not looked at.
            if (p[0] + p[1] + p[2] > 3 * 160) continue;
            ink.found = true;
            ink.x0 = std::min(ink.x0, x);
            ink.y0 = std::min(ink.y0, y);
            ink.x1 = std::max(ink.x1, x);
            ink.y1 = std::max(ink.y1, y);
        }
    return ink;
}

// A snapshot cut to the document's area, straight RGBA rows.
struct Picture {
    std::vector<std::uint8_t> rgba;  // kWidth x kHeight
};

std::optional<Picture> render_ours(const std::string& svg, const char* name) {
    const auto ctx = vel::svg_overlay::FontContext::make(vel::fonts::FontStore{}, vel::test::FakeDonor::empty_host(),
                                                         vel::fonts::RenderOptions{});
    Image canvas = Image::blank(kWidth, kHeight);
    // Opaque white matches the browser page. It is also needed for the measuring, because ink_of
    // ignores alpha and would take transparent black for ink everywhere.
    for (std::size_t i = 0; i < canvas.pixels.size(); ++i) canvas.pixels[i] = 255;
    auto r = vel::svg_render::render_svg_overlay(canvas, svg, 0, 0, kWidth, kHeight, ctx);
    // A failed drawing is reported here and comes back as an empty result, which main counts as a
    // failed run.
    if (!r.ok()) {
        std::fprintf(stderr, "%s: %s\n", name, r.error().c_str());
        return std::nullopt;
    }
    return Picture{std::move(canvas.pixels)};
}

void write_png(const fs::path& path, const Picture& p) {
    png_image img;
    // The simplified libpng interface requires a zeroed structure with its version set. A row
    // stride of 0 in the write call means tightly packed rows.
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = kWidth;
    img.height = kHeight;
    img.format = PNG_FORMAT_RGBA;
    png_image_write_to_file(&img, path.c_str(), 0, p.rgba.data(), 0, nullptr);
}

// The picture is written only if the user named an output folder. The measuring uses the pixels in
// memory and does not depend on the file.
std::optional<Ink> ours(const Case& c, const fs::path& out) {
    auto p = render_ours(svg_of(c), c.name);
    if (!p) return std::nullopt;
    if (!out.empty()) write_png(out / (std::string(c.name) + "-ours.png"), *p);
    return ink_of(p->rgba, kWidth, kHeight);
}

// ---- WebKitGTK ----

struct WebState {
    // The callbacks share this state through their data pointer. A non-empty error marks a failed
    // step, and render_webkit releases the snapshot after copying it.
    GMainLoop* loop = nullptr;
    WebKitWebView* view = nullptr;
    cairo_surface_t* snapshot = nullptr;
    std::string error;
};

void on_snapshot(GObject* src, GAsyncResult* res, gpointer data) {
    auto* st = static_cast<WebState*>(data);
    GError* err = nullptr;
    st->snapshot = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(src), res, &err);
    if (err) {
        st->error = err->message;
        g_error_free(err);
    }
    // The last step of the chain. The loop ends on success and on failure alike; otherwise the
    // caller would wait for the timeout.
    g_main_loop_quit(st->loop);
}

void on_ready(GObject* src, GAsyncResult* res, gpointer data) {
    auto* st = static_cast<WebState*>(data);
    GError* err = nullptr;
    JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(src), res, &err);
    // No snapshot will be requested after a script error, so the loop has to be ended here.
    if (err) {
        st->error = err->message;
        g_error_free(err);
        g_main_loop_quit(st->loop);
        return;
    }
    // The script's return value carries no information, so it is just released.
    g_object_unref(v);
    webkit_web_view_get_snapshot(st->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 on_snapshot, st);
}

void on_load(WebKitWebView* view, WebKitLoadEvent ev, gpointer data) {
    // The signal is sent for several stages of one load, and the script must start once, at the
    // last of them.
    if (ev != WEBKIT_LOAD_FINISHED) return;
    // Fonts load asynchronously, so the script asks for both weights and waits until they are
    // ready. Two nested animation frames then give the page time to be painted with them before
    // the snapshot. The -1 marks the script as zero-terminated.
    webkit_web_view_call_async_javascript_function(
        view,
        "await document.fonts.load('400 40px Inter'); await document.fonts.load('700 40px Inter');"
        "await document.fonts.ready;"
        "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))); return 1;",
        -1, nullptr, nullptr, nullptr, nullptr, on_ready, data);
}

gboolean on_timeout(gpointer data) {
    auto* st = static_cast<WebState*>(data);
    st->error = "timed out";
    g_main_loop_quit(st->loop);
    // Returning this value removes the timer, which is why render_webkit must not remove it again
    // after a timeout.
    return G_SOURCE_REMOVE;
}

// Turns an asynchronous chain into a plain call: loading ends in on_load, the script in on_ready
// and the picture in on_snapshot, which stops the loop that this function is waiting in.
std::optional<Picture> render_webkit(const std::string& html, const char* name) {
    static bool inited = false;
    // The function runs several times per case list, but GTK needs initialising once per process.
    if (!inited) {
        gtk_init(nullptr, nullptr);
        inited = true;
    }
    WebState st;
    st.loop = g_main_loop_new(nullptr, FALSE);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The extra 40 px keep the whole document inside the visible region that the snapshot takes.
    gtk_window_set_default_size(GTK_WINDOW(window), kWidth + 40, kHeight + 40);
    GtkWidget* view = webkit_web_view_new();
    st.view = WEBKIT_WEB_VIEW(view);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    // Connected before the load starts, so that no load event is missed.
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load), &st);
    webkit_web_view_load_html(st.view, html.c_str(), "about:blank");
    guint timer = g_timeout_add_seconds(60, on_timeout, &st);
    g_main_loop_run(st.loop);
    // Removing a timer that has already fired makes GLib complain, so the error text is used to
    // tell whether it did.
    if (st.error != "timed out") g_source_remove(timer);
    std::optional<Picture> out;
    if (!st.error.empty()) std::fprintf(stderr, "%s: WebKit: %s\n", name, st.error.c_str());
    if (st.snapshot) {
        // Cairo requires a flush before the pixels are read directly, so that pending drawing
        // reaches memory.
        cairo_surface_flush(st.snapshot);
        const int w = cairo_image_surface_get_width(st.snapshot), h = cairo_image_surface_get_height(st.snapshot);
        // Cairo may pad its rows, so the source is stepped by its stride while the copy is packed
        // at kWidth * 4 bytes.
        const int stride = cairo_image_surface_get_stride(st.snapshot);
        const unsigned char* px = cairo_image_surface_get_data(st.snapshot);
        Picture p;
        // Starts as white paper, so an area that a smaller snapshot does not cover holds no ink.
        p.rgba.assign(static_cast<std::size_t>(kWidth) * kHeight * 4, 255);
        for (int y = 0; y < std::min(h, kHeight); ++y)
            for (int x = 0; x < std::min(w, kWidth); ++x) {
                std::uint32_t v;
                // Cairo stores a pixel as one 32-bit word in the machine's byte order. Copying the
                // word and shifting gives the channels on any byte order: 0xFF102030 yields 16, 32
                // and 48. The page background is opaque, so alpha is set to 255.
                std::memcpy(&v, px + y * stride + x * 4, 4);
                std::uint8_t* o = &p.rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4];
                o[0] = static_cast<std::uint8_t>(v >> 16);
                o[1] = static_cast<std::uint8_t>(v >> 8);
                o[2] = static_cast<std::uint8_t>(v);
                o[3] = 255;
            }
        cairo_surface_destroy(st.snapshot);
        out = std::move(p);
    }
    // Pending events are worked off after the window is destroyed, so that its teardown is handled
    // before the next case opens another.
    gtk_widget_destroy(window);
    while (gtk_events_pending()) gtk_main_iteration();
    g_main_loop_unref(st.loop);
    return out;
}

std::optional<Ink> webkit(const Case& c) {
    auto p = render_webkit(html_of(svg_of(c)), c.name);
    if (!p) return std::nullopt;
    return ink_of(p->rgba, kWidth, kHeight);
}

// ---- Chromium (headless screenshot) ----

std::optional<Ink> chromium(const Case& c, const fs::path& dir) {
    const fs::path html = dir / (std::string(c.name) + ".html");
    const fs::path png_path = dir / (std::string(c.name) + "-chromium.png");
    std::ofstream(html, std::ios::binary) << html_of(svg_of(c));
    // A screenshot from an earlier run would pass the existence test below and be measured as if
    // it were new.
    fs::remove(png_path);
    // The scale factor of 1 keeps one CSS pixel equal to one image pixel, and hiding scrollbars
    // keeps them out of the picture. The virtual time budget lets the embedded fonts load. The
    // profile is kept in the working folder, apart from the user's own.
    const std::string cmd = "chromium --headless --no-sandbox --disable-gpu --hide-scrollbars "
                            "--force-device-scale-factor=1 --virtual-time-budget=3000 --user-data-dir='" +
                            (dir / "chromium-profile").string() + "' --window-size=" + std::to_string(kWidth + 40) +
                            "," + std::to_string(kHeight + 40) + " --screenshot='" + png_path.string() + "' 'file://" +
                            html.string() + "' >/dev/null 2>&1";
    // The exit status alone is not enough: the browser may end normally without having written a
    // picture.
    if (std::system(cmd.c_str()) != 0 || !fs::exists(png_path)) {
        std::fprintf(stderr, "%s: chromium failed\n", c.name);
        return std::nullopt;
    }
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, png_path.c_str())) return std::nullopt;
    // The format has to be set after the header is read and before the buffer is sized, because
    // PNG_IMAGE_SIZE depends on it.
    img.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, rgba.data(), 0, nullptr)) return std::nullopt;
    return ink_of(rgba, static_cast<int>(img.width), static_cast<int>(img.height));
}

// One stretch of a decoration: the columns it covers, its centre row, and
// the coverage of the rows it touches in its middle column.
struct Segment {
    // Both ends are inclusive columns.
    int x0 = 0, x1 = 0;
    double y = 0;
    // Pairs of row and coverage, such as "58:0.40 59:1.00", which show how an engine spreads a
    // line over pixel rows.
    std::string profile;
};

// A decoration as measured: the centre row of every column it covers, and the
// same columns grouped into segments.
struct Decoration {
    // Empty where no segment covers the column, so two decorations can be compared index by index.
    std::vector<std::optional<double>> centre;  // per column
    std::vector<Segment> segments;
};

double luminance(const std::uint8_t* p) { return (p[0] + p[1] + p[2]) / 3.0; }

// The decoration's ink is what the decorated text draws darker than the plain
// one. Each column with at least half a pixel of it gives a centre row;
// neighbouring columns whose centres agree within 1.5 px form a segment.
Decoration measure_decoration(const Picture& with, const Picture& without) {
    Decoration found;
    found.centre.resize(kWidth);
    // Coverage from 0 to 1: white turned black gives 1. A pixel that a glyph already made black
    // gives 0, which is why strokes cut gaps into a line-through. Places where the decorated
    // picture is lighter are held at 0 instead of cancelling real ink.
    auto ink_at = [&](int x, int y) {
        const std::size_t at = (static_cast<std::size_t>(y) * kWidth + x) * 4;
        return std::max(0.0, luminance(&without.rgba[at]) - luminance(&with.rgba[at])) / 255.0;
    };
    std::vector<Segment> out;
    // The open segment together with the sum and number of its column centres. The three change
    // together, and the running mean is sum_y / columns.
    std::optional<Segment> run;
    double sum_y = 0;
    int columns = 0;
    // Columns where two stretches meet, or a glyph's stroke cuts a
    // line-through into slivers, make segments under 3 columns: left out.
    auto close = [&] {
        if (run && columns >= 3) {
            run->y = sum_y / columns;
            // The middle column lies farthest from the ends, where antialiasing could thin the
            // line. Rows under 0.02 are left out of the profile as traces.
            const int mid = (run->x0 + run->x1) / 2;
            char cell[32];
            for (int y = 0; y < kHeight; ++y)
                if (double d = ink_at(mid, y); d >= 0.02) {
                    std::snprintf(cell, sizeof cell, "%s%d:%.2f", run->profile.empty() ? "" : " ", y, d);
                    run->profile += cell;
                }
            out.push_back(*run);
        }
        // Short runs are dropped by the same reset, so the next column starts afresh either way.
        run.reset();
    };
    for (int x = 0; x < kWidth; ++x) {
        double ink = 0, moment = 0;
        for (int y = 0; y < kHeight; ++y) {
            const double d = ink_at(x, y);
            ink += d;
            // Rows are weighted at their middle, hence the 0.5: full ink in rows 58 and 59 gives
            // (58.5 + 59.5) / 2 = 59.
            moment += d * (y + 0.5);
        }
        // Besides dropping faint columns, this keeps the division below away from zero.
        if (ink < 0.5) {
            close();
            continue;
        }
        const double centre = moment / ink;
        found.centre[static_cast<std::size_t>(x)] = centre;
        // The comparison is with the mean of the run and not with the previous column, so a slow
        // drift cannot carry a segment away. After a close the run is empty, and the next test
        // opens a new one at this same column.
        if (run && std::fabs(centre - sum_y / columns) > 1.5) close();
        if (!run) {
            run = Segment{x, x, 0, {}};
            sum_y = 0;
            columns = 0;
        }
        run->x1 = x;
        sum_y += centre;
        ++columns;
    }
    // A line that reaches the right edge meets no empty column to end it.
    close();
    // Only columns inside a segment count: a column where two stretches meet
    // holds ink of both and a centre between them.
    std::vector<std::optional<double>> kept(found.centre.size());
    for (const auto& seg : out)
        for (int x = seg.x0; x <= seg.x1; ++x) {
            const auto at = static_cast<std::size_t>(x);
            kept[at] = found.centre[at];
        }
    found.centre = std::move(kept);
    found.segments = std::move(out);
    return found;
}

// Prints the positions of the segments on one line, then a line of row coverage for each, so two
// engines can be compared by eye.
void print_segments(const char* who, const std::vector<Segment>& segs) {
    std::printf("  %-9s", who);
    for (const auto& s : segs) std::printf(" [x %d-%d, y %.2f]", s.x0, s.x1, s.y);
    std::printf("%s\n", segs.empty() ? " none" : "");
    // Row coverage in each segment's middle column (row:ink).
    for (const auto& s : segs) std::printf("  %-9s   x %d-%d rows %s\n", "", s.x0, s.x1, s.profile.c_str());
}

void print(const char* who, const std::optional<Ink>& ink) {
    // A failed drawing and an empty one print the same line; the callers decide what that means
    // for the result.
    if (!ink || !ink->found) {
        std::printf("  %-9s no ink\n", who);
        return;
    }
    std::printf("  %-9s box (%d,%d)-(%d,%d) centre (%.1f, %.1f)\n", who, ink->x0, ink->y0, ink->x1, ink->y1,
                ink->cx(), ink->cy());
}

}  // namespace

// Returns 0 if everything passed, 1 if a drawing or comparison failed and 2 for wrong arguments.
// Without --check the distances are just printed, but missing ink or a failed engine still counts
// as a failure.
int main(int argc, char** argv) {
    bool use_webkit = false, use_chromium = false;
    double check = -1;
    fs::path out;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--webkit") use_webkit = true;
        else if (a == "--chromium") use_chromium = true;
        else if (a == "--check" && i + 1 < argc) check = std::atof(argv[++i]);
        else if (a == "--out" && i + 1 < argc) out = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [--webkit] [--chromium] [--check PX] [--out DIR]\n", argv[0]);
            return 2;
        }
    }
    // Chromium needs a folder for its page, profile and screenshot even if the user asked for no
    // output.
    const fs::path work = out.empty() ? fs::temp_directory_path() / "vel_svg_text_reference" : out;
    fs::create_directories(work);
    bool ok = true;
    for (const Case& c : kCases) {
        std::printf("%s: \"%s\" %d px weight %d anchor %s\n", c.name, c.text, c.size, c.weight, c.anchor);
        const auto mine = ours(c, out);
        print("ours", mine);
        if (!mine || !mine->found) ok = false;
        auto compare = [&](const char* who, const std::optional<Ink>& ref) {
            print(who, ref);
            // A reference that was requested but could not be measured fails the run, even without
            // a limit.
            if (!ref || !ref->found || !mine || !mine->found) {
                ok = false;
                return;
            }
            // A positive dx means our ink lies farther right than the reference, a positive dy
            // that it lies lower.
            const double dx = mine->cx() - ref->cx(), dy = mine->cy() - ref->cy();
            std::printf("  %-9s centre offset (%+.1f, %+.1f)\n", "", dx, dy);
            if (check >= 0 && (std::fabs(dx) > check || std::fabs(dy) > check)) ok = false;
        };
        if (use_webkit) compare("webkit", webkit(c));
        if (use_chromium) compare("chromium", chromium(c, work));
    }
    // Decorations: column by column, the centre rows within `check` (at most
    // 1 px) of WebKitGTK's, and few columns covered by one side only.
    const double deco_limit = check >= 0 ? std::min(check, 1.0) : -1;
    for (const DecorationCase& c : kDecorationCases) {
        std::printf("%s: %s, %d px, dy %d\n", c.name, c.decoration, c.size, c.dy);
        const auto mine_with = render_ours(decoration_svg(c, true), c.name);
        const auto mine_without = render_ours(decoration_svg(c, false), c.name);
        if (!mine_with || !mine_without) {
            ok = false;
            continue;
        }
        const auto mine = measure_decoration(*mine_with, *mine_without);
        print_segments("ours", mine.segments);
        if (mine.segments.empty()) ok = false;
        if (!out.empty()) write_png(out / (std::string(c.name) + "-ours.png"), *mine_with);
        // The decorations are compared with WebKitGTK alone; without it, the requirement left is
        // that ours draws at least one segment.
        if (!use_webkit) continue;
        const auto web_with = render_webkit(html_of(decoration_svg(c, true)), c.name);
        const auto web_without = render_webkit(html_of(decoration_svg(c, false)), c.name);
        if (!web_with || !web_without) {
            ok = false;
            continue;
        }
        const auto web = measure_decoration(*web_with, *web_without);
        print_segments("webkit", web.segments);
        if (!out.empty()) write_png(out / (std::string(c.name) + "-webkit.png"), *web_with);
        // Column by column: where both draw the line, how far apart its
        // centres are; and how many columns only one of them covers (glyph
        // strokes hide a line-through, and the two place glyphs a pixel
        // apart at most).
        int both = 0, one = 0;
        double worst = 0;
        for (int x = 0; x < kWidth; ++x) {
            const auto& a = mine.centre[static_cast<std::size_t>(x)];
            const auto& b = web.centre[static_cast<std::size_t>(x)];
            if (a && b) {
                ++both;
                worst = std::max(worst, std::fabs(*a - *b));
            } else if (a || b) {
                ++one;
            }
        }
        std::printf("  %-9s %d columns compared, max |Δy| %.2f px; %d columns drawn by one side only\n", "", both,
                    worst, one);
        // Without shared columns, worst would stay 0 and look like a perfect match, so that counts
        // as a failure. Columns covered by one side may reach half of the shared ones: with 60
        // shared, 30 pass and 31 fail.
        if (deco_limit >= 0 && (both == 0 || worst > deco_limit || one * 2 > both)) ok = false;
    }
    // Only the temporary folder is deleted; one named by the user keeps its pictures.
    if (out.empty()) fs::remove_all(work);
    return ok ? 0 : 1;
}
