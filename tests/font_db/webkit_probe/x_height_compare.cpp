// Compares the x-height the SVG text layout loads a face with (WebKit rules)
// with the 'ex' unit WebKitGTK computes for the same face at the same weight.
// Each FONT:WEIGHT argument is declared through @font-face (weight range
// 100 900); a box 10ex high at 100px measures ten x-heights in pixels, which
// is the x-height in font units at 1000 units per em (scaled for others).
// Prints a table; exits 1 when any face differs by more than half a unit.
//
// Usage: webkit_x_height_compare FONT:WEIGHT...   (needs a display; xvfb-run)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "font_db/font_database.h"
#include "probe_page.h"
#include "svg_text/font_resolver.h"

namespace {

struct Face {
    std::string path;
    std::uint16_t weight = 400;
    std::string bytes;
};

std::string page(const std::vector<Face>& faces) {
    std::string html = "<!doctype html><html><head><style>";
    for (std::size_t i = 0; i < faces.size(); ++i)
        html += "@font-face{font-family:'F" + std::to_string(i) + "';src:url(data:font/ttf;base64," +
                vel::webkit_probe::base64(faces[i].bytes) + ");font-weight:100 900;}";
    html += "</style></head><body><script>const faces=[";
    for (std::size_t i = 0; i < faces.size(); ++i)
        html += (i ? "," : "") + std::string("['F") + std::to_string(i) + "'," + std::to_string(faces[i].weight) + "]";
    html += "];"
            "function run(){const out=[];"
            " for(const [fam,w] of faces){const d=document.createElement('div');"
            "  d.style.cssText=\"font-family:'\"+fam+\"';font-size:100px;height:10ex;width:1px;font-weight:\"+w;"
            "  document.body.appendChild(d);out.push(d.getBoundingClientRect().height);d.remove();}"
            " document.title=JSON.stringify(out);}"
            "Promise.all(faces.map(([f,w])=>document.fonts.load(w+' 100px '+f)))"
            ".then(()=>document.fonts.ready).then(run,e=>{document.title='error '+e;});"
            "</script></body></html>";
    return html;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Face> faces;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto colon = a.rfind(':');
        Face f;
        f.path = colon == std::string::npos ? a : a.substr(0, colon);
        if (colon != std::string::npos) f.weight = static_cast<std::uint16_t>(std::atoi(a.c_str() + colon + 1));
        f.bytes = vel::webkit_probe::read_file(f.path);
        if (f.bytes.empty()) {
            std::fprintf(stderr, "cannot read %s\n", f.path.c_str());
            return 2;
        }
        faces.push_back(std::move(f));
    }
    if (faces.empty()) {
        std::fprintf(stderr, "usage: %s FONT:WEIGHT...\n", argv[0]);
        return 2;
    }
    const std::string title = vel::webkit_probe::page_title(page(faces));
    auto heights = nlohmann::json::parse(title, nullptr, false);
    if (!heights.is_array() || heights.size() != faces.size()) {
        std::fprintf(stderr, "probe failed: %s\n", title.c_str());
        return 2;
    }
    int failures = 0;
    std::printf("| face | weight | WebKitGTK ex (units) | engine x-height (units) | Δ |\n|---|---|---|---|---|\n");
    for (std::size_t i = 0; i < faces.size(); ++i) {
        vel::fonts::FontDatabase db;
        std::vector<std::uint8_t> bytes(faces[i].bytes.begin(), faces[i].bytes.end());
        auto ids = db.load_font_data(vel::fonts::SharedBytes(std::move(bytes)));
        auto font = ids.empty() ? nullptr : vel::svg_text::load_font(db, ids[0], faces[i].weight, false);
        const double upem = font ? font->units_per_em : 1000;
        // Ten x-heights at 100px, in pixels, back to font units.
        const double web = heights[i].get<double>() / 1000.0 * upem;
        const double engine = font ? font->x_height : NAN;
        const double delta = engine - web;
        const bool bad = !(std::fabs(delta) <= 0.5);
        failures += bad;
        auto slash = faces[i].path.find_last_of('/');
        std::printf("| %s | %u | %.3f | %.0f | %+.3f |%s\n", faces[i].path.substr(slash + 1).c_str(), faces[i].weight,
                    web, engine, delta, bad ? " **FAIL**" : "");
    }
    std::printf("%d face(s) differ\n", failures);
    return failures ? 1 : 0;
}
