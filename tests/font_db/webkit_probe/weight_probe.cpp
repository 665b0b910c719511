// Measures how the web view applies a CSS font-weight to the wght axis of a
// variable font, and which x-height it uses. Loads a page that uses the given
// font through @font-face (once without a weight descriptor, once with
// "100 900"), sets a run of ten 'a' at 100px in several weights, and prints the
// run widths as JSON on stdout, with the height of a box 10ex high at 100px
// (ten x-heights, in font units for a 1000-unit em).
//
// Usage: webkit_weight_probe FONT.ttf   (needs a display; run under xvfb-run)
#include <webkit2/webkit2.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string base64(const std::string& in) {
    gchar* b = g_base64_encode(reinterpret_cast<const guchar*>(in.data()), in.size());
    std::string out(b);
    g_free(b);
    return out;
}

std::string page(const std::string& font_b64) {
    std::string url = "data:font/ttf;base64," + font_b64;
    return "<!doctype html><html><head><style>"
           "@font-face{font-family:'Plain';src:url(" + url + ");}"
           "@font-face{font-family:'Ranged';src:url(" + url + ");font-weight:100 900;}"
           "span{font-size:100px;white-space:nowrap;}"
           "</style></head><body>"
           "<script>"
           "const weights=[100,400,700,900];"
           "function run(){const out={};"
           " for(const fam of ['Plain','Ranged']){out[fam]={};"
           "  for(const w of weights){const s=document.createElement('span');"
           "   s.style.fontFamily=\"'\"+fam+\"'\";s.style.fontWeight=w;s.textContent='aaaaaaaaaa';"
           "   document.body.appendChild(s);out[fam][w]=s.getBoundingClientRect().width;s.remove();}}"
           " out.ex={};for(const w of [400,700]){const d=document.createElement('div');"
           "  d.style.cssText=\"font-family:'Ranged';font-size:100px;height:10ex;width:1px;font-weight:\"+w;"
           "  document.body.appendChild(d);out.ex[w]=d.getBoundingClientRect().height;d.remove();}"
           " document.title=JSON.stringify(out);}"
           "Promise.all([document.fonts.load(\"100px Plain\"),document.fonts.load(\"100px Ranged\")])"
           ".then(()=>document.fonts.ready).then(run,e=>{document.title='error '+e;});"
           "</script></body></html>";
}

void on_title(WebKitWebView* view, GParamSpec*, gpointer) {
    const char* t = webkit_web_view_get_title(view);
    if (!t || !*t) return;
    std::printf("%s\n", t);
    gtk_main_quit();
}

gboolean on_timeout(gpointer) {
    std::fprintf(stderr, "timed out\n");
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FONT\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    if (ss.str().empty()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    gtk_init(&argc, &argv);
    GtkWidget* win = gtk_offscreen_window_new();
    WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
    gtk_widget_show_all(win);
    g_signal_connect(view, "notify::title", G_CALLBACK(on_title), nullptr);
    g_timeout_add_seconds(60, on_timeout, nullptr);
    const std::string html = page(base64(ss.str()));
    webkit_web_view_load_html(view, html.c_str(), "about:blank");
    gtk_main();
    return 0;
}
