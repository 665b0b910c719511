// Measures how the web view applies a CSS font-weight to the wght axis of a
// variable font, and which x-height it uses. Loads a page that uses the given
// font through @font-face (once without a weight descriptor, once with
// "100 900"), sets a run of ten 'a' at 100px in several weights, and prints the
// run widths as JSON on stdout, with the height of a box 10ex high at 100px
// (ten x-heights, in font units for a 1000-unit em).
//
// Usage: webkit_weight_probe FONT.ttf   (needs a display; run under xvfb-run)
#include <cstdio>
#include <string>

#include "probe_page.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FONT\n", argv[0]);
        return 2;
    }
    const std::string font = vel::webkit_probe::read_file(argv[1]);
    if (font.empty()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    const std::string title = vel::webkit_probe::page_title(page(vel::webkit_probe::base64(font)));
    if (!title.empty()) std::printf("%s\n", title.c_str());
    return 0;
}
