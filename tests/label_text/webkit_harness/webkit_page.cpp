/*
 * Builds one HTML page from the rows, loads it in a WebKitGTK view and turns what the page reports
 * into row measures and RGBA pixels. The work is a chain of callbacks driven by one GLib main
 * loop: load finished, measuring script, snapshot, loop quit. They share a State on the stack of
 * measure_page, which blocks in the loop until the chain ends, fails or runs into the 60 second
 * timer. After that it parses the JSON, converts the snapshot and tears the window down.
 */
#include "webkit_page.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>
#include <cstring>
#include <sstream>

namespace vel::label_harness {

namespace {

std::string base64(const std::vector<std::uint8_t>& bytes) {
    gchar* s = g_base64_encode(bytes.data(), bytes.size());
    std::string out(s);
    g_free(s);
    return out;
}

// Escapes element text only: quotes pass through, so the result does not belong inside an
// attribute value.
std::string html_escape(const std::string& t) {
    std::string out;
    for (char c : t) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else out += c;
    }
    return out;
}

struct State {
    GMainLoop* loop = nullptr;
    WebKitWebView* view = nullptr;
    std::string json;
    cairo_surface_t* snapshot = nullptr;
    std::string error;
};

// Two animation frames after the fonts are ready let layout settle before boxes are read. Offsets
// are taken per UTF-16 unit of the label's text node. A unit without a rect pushes NaN, which
// JSON.stringify writes as null.
constexpr const char* kMeasureScript = R"JS(
await document.fonts.ready;
await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));
const out = [];
for (const row of document.querySelectorAll('.row')) {
  const span = row.querySelector('.label');
  const mark = row.querySelector('.base');
  const box = span.getBoundingClientRect();
  const m = mark.getBoundingClientRect();
  const node = span.firstChild;
  const xs = [];
  if (node) {
    const range = document.createRange();
    for (let i = 0; i < node.length; i++) {
      range.setStart(node, i);
      range.setEnd(node, i + 1);
      const rects = range.getClientRects();
      // A character at a bidi run boundary also gets an empty rect there.
      let r = null;
      for (const c of rects) if (c.width > 0.5) { r = c; break; }
      if (!r && rects.length) r = rects[0];
      xs.push(r ? r.left - box.left : NaN);
    }
  }
  const rb = row.getBoundingClientRect();
  out.push({left: box.left, top: rb.top, width: box.width, baseline: m.top - rb.top, xs});
}
return JSON.stringify(out);
)JS";

// Last link of the chain, so it quits the loop on success and on failure alike.
void on_snapshot(GObject* src, GAsyncResult* res, gpointer data) {
    auto* st = static_cast<State*>(data);
    GError* err = nullptr;
    st->snapshot = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(src), res, &err);
    if (err) {
        st->error = std::string("snapshot: ") + err->message;
        g_error_free(err);
    }
    g_main_loop_quit(st->loop);
}

// A script error quits the loop here. On success the loop keeps running, because the snapshot is
// still to come and on_snapshot ends it.
void on_measured(GObject* src, GAsyncResult* res, gpointer data) {
    auto* st = static_cast<State*>(data);
    GError* err = nullptr;
    JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(src), res, &err);
    if (err) {
        st->error = std::string("script: ") + err->message;
        g_error_free(err);
        g_main_loop_quit(st->loop);
        return;
    }
    gchar* s = jsc_value_to_string(v);
    st->json = s;
    g_free(s);
    g_object_unref(v);
    webkit_web_view_get_snapshot(st->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 on_snapshot, st);
}

void on_load(WebKitWebView* view, WebKitLoadEvent ev, gpointer data) {
    // The signal also fires for earlier load stages, when the rows may not be in the DOM yet.
    if (ev != WEBKIT_LOAD_FINISHED) return;
    webkit_web_view_call_async_javascript_function(view, kMeasureScript, -1, nullptr, nullptr, nullptr, nullptr,
                                                   on_measured, data);
}

gboolean on_timeout(gpointer data) {
    auto* st = static_cast<State*>(data);
    st->error = "timed out";
    g_main_loop_quit(st->loop);
    // Returning G_SOURCE_REMOVE destroys the timer source, which is why measure_page must not
    // remove it again after a timeout.
    return G_SOURCE_REMOVE;
}

}  // namespace

PageResult measure_page(const PageFont& font, const std::vector<PageRow>& rows, int page_width) {
    static bool inited = false;
    if (!inited) {
        gtk_init(nullptr, nullptr);
        inited = true;
    }
    std::ostringstream html;
    html << "<!doctype html><html><head><meta charset='utf-8'><style>";
    html << "@font-face{font-family:'" << font.family << "';font-weight:400;src:url(data:font/ttf;base64,"
         << base64(font.regular) << ");}";
    // Without bold bytes the family has just the 400 face, and rows of weight 700 are matched to
    // that one.
    if (!font.bold.empty())
        html << "@font-face{font-family:'" << font.family << "';font-weight:700;src:url(data:font/ttf;base64,"
             << base64(font.bold) << ");}";
    // The .base box is empty and has zero height, so it sits on the text baseline and its top edge
    // gives the baseline position.
    html << "html,body{margin:0;padding:0;background:" << (font.light ? "#000" : "#fff") << ";}"
         << ".row{position:absolute;left:" << kRowLeft << "px;white-space:nowrap;line-height:1.5;color:"
         << (font.light ? "#fff" : "#000") << ";}"
         << ".base{display:inline-block;width:0;height:0;vertical-align:baseline;}"
         << "</style></head><body>";
    int top = kRowTop;
    for (const auto& r : rows) {
        html << "<div class='row' style=\"top:" << top << "px;font-size:" << r.size << "px;font-weight:" << r.weight
             << ";font-family:" << (r.use_page_font ? "'" + font.family + "'" : std::string("sans-serif"))
             << "\"><span class='label'>" << html_escape(r.text) << "</span><span class='base'></span></div>";
        top += kRowPitch;
    }
    html << "</body></html>";

    State st;
    st.loop = g_main_loop_new(nullptr, FALSE);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The snapshot covers the visible region, so the window must be tall enough for the rows:
    // three rows ask for 20 + 80 * 3 + 20 = 280 px.
    int height = kRowTop + kRowPitch * static_cast<int>(rows.size()) + 20;
    gtk_window_set_default_size(GTK_WINDOW(window), page_width, height);
    GtkWidget* view = webkit_web_view_new();
    st.view = WEBKIT_WEB_VIEW(view);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    // Connected before the load starts, so that the finished stage cannot be missed.
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load), &st);
    webkit_web_view_load_html(st.view, html.str().c_str(), "about:blank");
    guint timer = g_timeout_add_seconds(60, on_timeout, &st);
    g_main_loop_run(st.loop);
    if (st.error != "timed out") g_source_remove(timer);

    PageResult out;
    out.error = st.error;
    if (out.error.empty()) {
        auto parsed = nlohmann::json::parse(st.json, nullptr, false);
        for (const auto& r : parsed) {
            RowMeasure m;
            m.left = r.value("left", 0.0);
            m.top = r.value("top", 0.0);
            m.width = r.value("width", 0.0);
            m.baseline = r.value("baseline", 0.0);
            // The null of a unit without a rect becomes -1.
            for (const auto& x : r["xs"]) m.char_x.push_back(x.is_number() ? x.get<double>() : -1.0);
            out.rows.push_back(std::move(m));
        }
    }
    if (st.snapshot) {
        cairo_surface_flush(st.snapshot);
        int w = cairo_image_surface_get_width(st.snapshot), h = cairo_image_surface_get_height(st.snapshot);
        int stride = cairo_image_surface_get_stride(st.snapshot);
        const unsigned char* px = cairo_image_surface_get_data(st.snapshot);
        out.width = static_cast<std::uint32_t>(w);
        out.height = static_cast<std::uint32_t>(h);
        out.rgba.resize(std::size_t(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint32_t v;
                // Cairo keeps a 32-bit pixel as one native-endian word with alpha on top, and rows
                // are stride bytes apart, which may exceed w * 4. The word 0xFF102030 comes out as
                // 16, 32, 48, 255.
                std::memcpy(&v, px + y * stride + x * 4, 4);
                std::uint8_t* o = &out.rgba[(std::size_t(y) * w + x) * 4];
                o[0] = std::uint8_t(v >> 16);
                o[1] = std::uint8_t(v >> 8);
                o[2] = std::uint8_t(v);
                o[3] = std::uint8_t(v >> 24);
            }
        cairo_surface_destroy(st.snapshot);
    }
    // Destroying the window takes the view with it; the pending events are then drained before the
    // loop is released.
    gtk_widget_destroy(window);
    while (gtk_events_pending()) gtk_main_iteration();
    g_main_loop_unref(st.loop);
    return out;
}

}  // namespace vel::label_harness
