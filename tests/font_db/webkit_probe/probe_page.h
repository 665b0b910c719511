// What the WebKitGTK probes share: font bytes as base64 for data URLs, and
// loading a page whose script reports its result through document.title.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace vel::webkit_probe {

inline std::string base64(const std::string& in) {
    gchar* b = g_base64_encode(reinterpret_cast<const guchar*>(in.data()), in.size());
    std::string out(b);
    g_free(b);
    return out;
}

// The whole file; empty when it cannot be read.
inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Loads the page in an offscreen view and answers the first non-empty title
// it sets; empty after 60 seconds without one. Initialises GTK on first use.
inline std::string page_title(const std::string& html) {
    static bool inited = false;
    if (!inited) {
        gtk_init(nullptr, nullptr);
        inited = true;
    }
    struct State {
        GMainLoop* loop;
        std::string title;
    } st{g_main_loop_new(nullptr, FALSE), {}};
    GtkWidget* win = gtk_offscreen_window_new();
    WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
    gtk_widget_show_all(win);
    g_signal_connect(view, "notify::title", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer data) {
                         const char* t = webkit_web_view_get_title(v);
                         if (!t || !*t) return;
                         auto* s = static_cast<State*>(data);
                         s->title = t;
                         g_main_loop_quit(s->loop);
                     }),
                     &st);
    const guint timer = g_timeout_add_seconds(
        60,
        +[](gpointer data) -> gboolean {
            std::fprintf(stderr, "timed out\n");
            g_main_loop_quit(static_cast<State*>(data)->loop);
            return G_SOURCE_REMOVE;
        },
        &st);
    webkit_web_view_load_html(view, html.c_str(), "about:blank");
    g_main_loop_run(st.loop);
    if (!st.title.empty()) g_source_remove(timer);
    gtk_widget_destroy(win);
    g_main_loop_unref(st.loop);
    return st.title;
}

}  // namespace vel::webkit_probe
