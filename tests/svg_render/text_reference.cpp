// Places SVG text with our layout and with the web engines the preview runs
// on, and compares where the ink lands.
//   svg_text_reference [--webkit] [--chromium] [--check PX] [--out DIR]
// WebKitGTK needs a display (run under xvfb-run); Chromium runs headless.
#include <gtk/gtk.h>
#include <png.h>
#include <webkit2/webkit2.h>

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
using vel::raster::RgbaImage;

namespace {

struct Case {
    const char* name;
    const char* text;
    int size;
    int weight;
    const char* anchor;
    float x, y;
    const char* baseline = "auto";  // dominant-baseline
};

constexpr int kWidth = 320;
constexpr int kHeight = 120;

const Case kCases[] = {
    {"hxg-600-middle", "Hxg", 40, 600, "middle", 160, 70},
    {"hxg-400-start", "Hxg", 40, 400, "start", 40, 70},
    {"boundary-700-end", "Boundary 12", 24, 700, "end", 300, 60},
    // How the boundary texts are written: centred both ways.
    {"hxg-600-centred", "Hxg", 40, 600, "middle", 160, 60, "middle"},
};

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
    std::string out(s);
    g_free(s);
    return out;
}

std::string html_of(const Case& c) {
    const auto* inter = vel::fonts::bundled("bundled:inter");
    return "<!doctype html><html><head><meta charset=\"utf-8\"><style>"
           "@font-face{font-family:'Inter';font-weight:400;src:url(data:font/ttf;base64," + base64(inter->regular) +
           ");}@font-face{font-family:'Inter';font-weight:700;src:url(data:font/ttf;base64," + base64(inter->bold) +
           ");}html,body{margin:0;padding:0;background:#fff;overflow:hidden;}svg{display:block;}</style></head><body>" +
           svg_of(c) + "</body></html>";
}

struct Ink {
    bool found = false;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // inclusive pixel box
    double cx() const { return (x0 + x1 + 1) / 2.0; }
    double cy() const { return (y0 + y1 + 1) / 2.0; }
};

// Pixels clearly darker than the white page, within the document's area.
Ink ink_of(const std::vector<std::uint8_t>& rgba, int w, int h) {
    Ink ink{false, kWidth, kHeight, -1, -1};
    for (int y = 0; y < std::min(h, kHeight); ++y)
        for (int x = 0; x < std::min(w, kWidth); ++x) {
            const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
            if (p[0] + p[1] + p[2] > 3 * 160) continue;
            ink.found = true;
            ink.x0 = std::min(ink.x0, x);
            ink.y0 = std::min(ink.y0, y);
            ink.x1 = std::max(ink.x1, x);
            ink.y1 = std::max(ink.y1, y);
        }
    return ink;
}

std::optional<Ink> ours(const Case& c, const fs::path& out) {
    const auto ctx = vel::svg_overlay::FontContext::make(vel::fonts::FontStore{}, vel::test::FakeDonor::empty_host(),
                                                         vel::fonts::RenderOptions{});
    RgbaImage canvas = RgbaImage::blank(kWidth, kHeight);
    for (std::size_t i = 0; i < canvas.pixels.size(); ++i) canvas.pixels[i] = 255;
    auto r = vel::svg_render::render_svg_overlay(canvas, svg_of(c), 0, 0, kWidth, kHeight, ctx);
    if (!r.ok()) {
        std::fprintf(stderr, "%s: %s\n", c.name, r.error().c_str());
        return std::nullopt;
    }
    if (!out.empty()) {
        std::ofstream f(out / (std::string(c.name) + "-ours.ppm"), std::ios::binary);
        f << "P6\n" << kWidth << " " << kHeight << "\n255\n";
        for (std::size_t i = 0; i < canvas.pixels.size(); i += 4) f.write(reinterpret_cast<char*>(&canvas.pixels[i]), 3);
    }
    return ink_of(canvas.pixels, kWidth, kHeight);
}

// ---- WebKitGTK ----

struct WebState {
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
    g_main_loop_quit(st->loop);
}

void on_ready(GObject* src, GAsyncResult* res, gpointer data) {
    auto* st = static_cast<WebState*>(data);
    GError* err = nullptr;
    JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(src), res, &err);
    if (err) {
        st->error = err->message;
        g_error_free(err);
        g_main_loop_quit(st->loop);
        return;
    }
    g_object_unref(v);
    webkit_web_view_get_snapshot(st->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 on_snapshot, st);
}

void on_load(WebKitWebView* view, WebKitLoadEvent ev, gpointer data) {
    if (ev != WEBKIT_LOAD_FINISHED) return;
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
    return G_SOURCE_REMOVE;
}

std::optional<Ink> webkit(const Case& c) {
    static bool inited = false;
    if (!inited) {
        gtk_init(nullptr, nullptr);
        inited = true;
    }
    WebState st;
    st.loop = g_main_loop_new(nullptr, FALSE);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), kWidth + 40, kHeight + 40);
    GtkWidget* view = webkit_web_view_new();
    st.view = WEBKIT_WEB_VIEW(view);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load), &st);
    webkit_web_view_load_html(st.view, html_of(c).c_str(), "about:blank");
    guint timer = g_timeout_add_seconds(60, on_timeout, &st);
    g_main_loop_run(st.loop);
    if (st.error != "timed out") g_source_remove(timer);
    std::optional<Ink> out;
    if (!st.error.empty()) std::fprintf(stderr, "%s: WebKit: %s\n", c.name, st.error.c_str());
    if (st.snapshot) {
        cairo_surface_flush(st.snapshot);
        const int w = cairo_image_surface_get_width(st.snapshot), h = cairo_image_surface_get_height(st.snapshot);
        const int stride = cairo_image_surface_get_stride(st.snapshot);
        const unsigned char* px = cairo_image_surface_get_data(st.snapshot);
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint32_t v;
                std::memcpy(&v, px + y * stride + x * 4, 4);
                std::uint8_t* o = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
                o[0] = static_cast<std::uint8_t>(v >> 16);
                o[1] = static_cast<std::uint8_t>(v >> 8);
                o[2] = static_cast<std::uint8_t>(v);
                o[3] = 255;
            }
        cairo_surface_destroy(st.snapshot);
        out = ink_of(rgba, w, h);
    }
    gtk_widget_destroy(window);
    while (gtk_events_pending()) gtk_main_iteration();
    g_main_loop_unref(st.loop);
    return out;
}

// ---- Chromium (headless screenshot) ----

std::optional<Ink> chromium(const Case& c, const fs::path& dir) {
    const fs::path html = dir / (std::string(c.name) + ".html");
    const fs::path png_path = dir / (std::string(c.name) + "-chromium.png");
    std::ofstream(html, std::ios::binary) << html_of(c);
    fs::remove(png_path);
    const std::string cmd = "chromium --headless --no-sandbox --disable-gpu --hide-scrollbars "
                            "--force-device-scale-factor=1 --virtual-time-budget=3000 --user-data-dir='" +
                            (dir / "chromium-profile").string() + "' --window-size=" + std::to_string(kWidth + 40) +
                            "," + std::to_string(kHeight + 40) + " --screenshot='" + png_path.string() + "' 'file://" +
                            html.string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0 || !fs::exists(png_path)) {
        std::fprintf(stderr, "%s: chromium failed\n", c.name);
        return std::nullopt;
    }
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, png_path.c_str())) return std::nullopt;
    img.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, rgba.data(), 0, nullptr)) return std::nullopt;
    return ink_of(rgba, static_cast<int>(img.width), static_cast<int>(img.height));
}

void print(const char* who, const std::optional<Ink>& ink) {
    if (!ink || !ink->found) {
        std::printf("  %-9s no ink\n", who);
        return;
    }
    std::printf("  %-9s box (%d,%d)-(%d,%d) centre (%.1f, %.1f)\n", who, ink->x0, ink->y0, ink->x1, ink->y1,
                ink->cx(), ink->cy());
}

}  // namespace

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
            if (!ref || !ref->found || !mine || !mine->found) {
                ok = false;
                return;
            }
            const double dx = mine->cx() - ref->cx(), dy = mine->cy() - ref->cy();
            std::printf("  %-9s centre offset (%+.1f, %+.1f)\n", "", dx, dy);
            if (check >= 0 && (std::fabs(dx) > check || std::fabs(dy) > check)) ok = false;
        };
        if (use_webkit) compare("webkit", webkit(c));
        if (use_chromium) compare("chromium", chromium(c, work));
    }
    if (out.empty()) fs::remove_all(work);
    return ok ? 0 : 1;
}
