// Renders label texts in WebKitGTK and with the label engine, and prints one
// table row per case: DOM width vs engine width, the worst per-character x
// difference, baseline, and the IoU of the two text masks. With --check it
// fails when a case misses the committed limits. Run under xvfb-run with the
// test font configuration (FONTCONFIG_FILE). --font FILE (repeatable) compares
// font files used as a custom font instead of the built-in faces; --text T
// (repeatable) replaces the built-in texts; --weight W (repeatable) replaces
// the weights 400 and 700. --width PX and --baseline PX set the limits of the
// width and baseline differences (the baseline is not checked without one).
// --light draws white text on black, as labels are, and the ink column gives
// the engine's ink over WebKitGTK's; --ink LO HI fails a drawn case whose ink
// ratio falls outside [LO, HI].
#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fonts/builtin_fonts.h"
#include "label_text/drawing.h"
#include "label_text/label_font.h"
#include "label_text/runs.h"
#include "overlay/label_notes.h"
#include "webkit_page.h"
#include "harness_context.h"

using namespace vel;
using namespace vel::label_text;
namespace lh = vel::label_harness;

namespace {

struct Limits {
    double width = 0.5;     // px
    double char_x = 1.0;    // px
    double baseline = NAN;  // px; NaN: not checked
    double iou = 0.0;       // set from the command line (the committed calibration)
    double ink_lo = NAN, ink_hi = NAN;  // NaN: not checked
};

// Logical UTF-16 index of each glyph's character, when the line has one
// glyph per character; empty otherwise.
std::vector<int> glyph_to_utf16(const std::string& text, std::size_t glyphs) {
    std::u32string u = to_u32(text);
    if (u.size() != glyphs) return {};
    std::vector<int> utf16_at;
    int at = 0;
    for (char32_t c : u) {
        utf16_at.push_back(at);
        at += c > 0xFFFF ? 2 : 1;
    }
    // Visual order of characters: levels per character, then L2.
    auto byte_levels = line_levels(text);
    std::vector<UBiDiLevel> levels;
    for (std::size_t b = 0; b < text.size();) {
        levels.push_back(byte_levels[b]);
        decode_utf8(text, b);
    }
    std::vector<int32_t> visual(levels.size());
    if (!levels.empty()) ubidi_reorderVisual(levels.data(), int32_t(levels.size()), visual.data());
    std::vector<int> out;
    for (int32_t logical : visual) out.push_back(utf16_at[std::size_t(logical)]);
    return out;
}

struct CaseResult {
    std::string face;
    int weight;
    std::string text;
    double dom_width, engine_width;
    double max_dx;  // NaN when characters and glyphs do not pair up
    double dom_baseline, engine_baseline;
    double iou;
    std::string notes;
    bool skip_iou = false;
    double ink = NAN;  // the engine's ink over WebKitGTK's
};

std::string json_escape(const std::string& s) {
    std::string o;
    for (char c : s) {
        if (c == '"' || c == '\\') o += '\\';
        o += c;
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    Limits limits;
    bool check = false;
    bool light = false;
    float size = 24;
    std::string out_dir;
    std::vector<std::string> font_files, own_texts;
    std::vector<int> weights;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--check") check = true;
        else if (a == "--light") light = true;
        else if (a == "--iou" && i + 1 < argc) limits.iou = std::atof(argv[++i]);
        else if (a == "--size" && i + 1 < argc) size = float(std::atof(argv[++i]));
        else if (a == "--out" && i + 1 < argc) out_dir = argv[++i];
        else if (a == "--font" && i + 1 < argc) font_files.push_back(argv[++i]);
        else if (a == "--text" && i + 1 < argc) own_texts.push_back(argv[++i]);
        else if (a == "--weight" && i + 1 < argc) weights.push_back(std::atoi(argv[++i]));
        else if (a == "--width" && i + 1 < argc) limits.width = std::atof(argv[++i]);
        else if (a == "--ink" && i + 2 < argc) {
            limits.ink_lo = std::atof(argv[++i]);
            limits.ink_hi = std::atof(argv[++i]);
        }
        else if (a == "--baseline" && i + 1 < argc) limits.baseline = std::atof(argv[++i]);
    }
    if (weights.empty()) weights = {400, 700};
    const std::vector<std::string> texts = own_texts.empty() ? harness_texts() : own_texts;
    // The built-in faces, or font files used as a custom font is: the same
    // bytes for both weights.
    struct Source {
        std::string family;
        fonts::SharedBytes regular, bold;
        std::uint8_t kind = 0;
    };
    std::vector<Source> sources;
    if (font_files.empty()) {
        for (const auto& bf : fonts::bundled_fonts())
            sources.push_back({std::string(bf.family), bf.regular, bf.bold, bf.kind});
    }
    for (const auto& path : font_files) {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.empty()) {
            std::fprintf(stderr, "%s: cannot read\n", path.c_str());
            return 2;
        }
        auto slash = path.find_last_of('/');
        std::string stem = path.substr(slash == std::string::npos ? 0 : slash + 1);
        stem = stem.substr(0, stem.find('.'));
        fonts::SharedBytes shared(std::move(bytes));
        sources.push_back({"Harness " + stem, shared, shared, 0});
    }
    auto ctx = harness_context();
    std::vector<CaseResult> results;
    for (const auto& bf : sources) {
        lh::PageFont pf;
        pf.family = bf.family;
        pf.regular.assign(bf.regular.data(), bf.regular.data() + bf.regular.size());
        pf.bold.assign(bf.bold.data(), bf.bold.data() + bf.bold.size());
        pf.light = light;
        std::vector<lh::PageRow> rows;
        for (int weight : weights)
            for (const auto& t : texts) rows.push_back({t, size, weight, true});
        auto page = lh::measure_page(pf, rows, 1000);
        if (!page.error.empty() || page.rows.size() != rows.size()) {
            std::fprintf(stderr, "%s: %s\n", pf.family.c_str(), page.error.c_str());
            return 2;
        }
        LabelFaces faces{bf.regular, bf.bold, ctx.get(), bf.kind};
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const auto& row = rows[r];
            const auto& dom = page.rows[r];
            auto font = faces.at(float(row.weight));
            overlay::reset_label_notes();
            std::string collapsed = css_nowrap_text(row.text, false, false);
            ShapedText st = shape_label(collapsed, *font, size);
            auto box = line_box_of(*font, size);
            CaseResult cr{pf.family, row.weight, row.text, dom.width, st.width, NAN, dom.baseline, box.baseline, 0, ""};
            auto map = glyph_to_utf16(collapsed, st.glyphs.size());
            if (!map.empty()) {
                double worst = 0;
                std::u16string u16;
                for (char32_t ch : to_u32(collapsed)) {
                    if (ch > 0xFFFF) u16 += char16_t(0xD800), u16 += char16_t(0xDC00);
                    else u16 += char16_t(ch);
                }
                for (std::size_t g = 0; g < map.size(); ++g) {
                    auto u = std::size_t(map[g]);
                    // WebKit gives a mark the rect of its whole cluster: compare
                    // where clusters start only.
                    if (u < u16.size() && (U_GET_GC_MASK(u16[u]) & U_GC_M_MASK)) continue;
                    if (u >= dom.char_x.size()) continue;
                    worst = std::max(worst, std::fabs(dom.char_x[u] - st.glyphs[g].x));
                }
                cr.max_dx = worst;
                if (std::getenv("LABEL_HARNESS_DEBUG") && (worst > limits.char_x || std::fabs(dom.width - st.width) > limits.width)) {
                    std::fprintf(stderr, "%s %d %s\n", pf.family.c_str(), row.weight, row.text.c_str());
                    for (std::size_t g = 0; g < map.size(); ++g)
                        std::fprintf(stderr, "  glyph %zu id %u utf16 %d engine %.3f dom %.3f\n", g, st.glyphs[g].id,
                                     map[g], st.glyphs[g].x,
                                     std::size_t(map[g]) < dom.char_x.size() ? dom.char_x[std::size_t(map[g])] : -1.0);
                }
            }
            // Masks of the row's band: dark pixels of the snapshot vs the engine's coverage.
            std::uint32_t band_top = std::uint32_t(lh::kRowTop + lh::kRowPitch * int(r));
            std::uint32_t band_h = lh::kRowPitch;
            codec::Image canvas = codec::Image::blank(page.width, band_h);
            std::int32_t baseline_row = std::int32_t(std::lround(dom.top + box.baseline)) - std::int32_t(band_top);
            const std::uint8_t ink = light ? 255 : 0;
            draw_text_at(canvas, st, baseline_row, raster::pack_rgba(ink, ink, ink, 255), *font, float(dom.left), size);
            std::size_t inter = 0, uni = 0;
            double web_ink = 0, eng_ink = 0;
            for (std::uint32_t y = 0; y < band_h && band_top + y < page.height; ++y)
                for (std::uint32_t x = 0; x < page.width; ++x) {
                    const std::uint8_t* w = &page.rgba[(std::size_t(band_top + y) * page.width + x) * 4];
                    const int lum = int(w[0]) + w[1] + w[2];
                    bool web = light ? lum >= 3 * 128 : lum < 3 * 128;
                    bool eng = canvas.at(x, y)[3] >= 128;
                    web_ink += light ? lum / 765.0 : 1.0 - lum / 765.0;
                    eng_ink += canvas.at(x, y)[3] / 255.0;
                    inter += web && eng;
                    uni += web || eng;
                }
            cr.iou = uni ? double(inter) / double(uni) : 1.0;
            cr.ink = web_ink > 0 ? eng_ink / web_ink : NAN;
            overlay::LabelNotes notes = overlay::take_label_notes();
            if (notes.fallback_not_bold) cr.notes += "fallback_not_bold ";
            if (notes.glyph_not_drawn) cr.notes += "glyph_not_drawn ";
            if (!notes.missing_chars.empty()) cr.notes += "missing ";
            cr.skip_iou = notes.glyph_not_drawn;  // the export leaves colour glyphs out on purpose
            results.push_back(cr);
        }
        if (!out_dir.empty()) {
            std::ofstream f(out_dir + "/" + pf.family + ".rgba", std::ios::binary);
            f.write(reinterpret_cast<const char*>(page.rgba.data()), std::streamsize(page.rgba.size()));
        }
    }
    int failures = 0;
    std::printf("| face | size | weight | text | DOM width | engine width | Δwidth | max Δx | DOM baseline | engine baseline "
                "| Δbaseline | IoU | ink | notes |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const auto& r : results) {
        double dw = std::fabs(r.dom_width - r.engine_width);
        double db = std::fabs(r.dom_baseline - r.engine_baseline);
        bool bad = dw > limits.width || (!std::isnan(r.max_dx) && r.max_dx > limits.char_x) ||
                   (!r.skip_iou && r.iou < limits.iou) || db > limits.baseline ||
                   (!r.skip_iou && !std::isnan(r.ink) && (r.ink < limits.ink_lo || r.ink > limits.ink_hi));
        failures += bad;
        std::printf("| %s | %g | %d | %s | %.3f | %.3f | %.3f | %s | %.2f | %.2f | %.2f | %.3f | %.3f | %s%s |\n", r.face.c_str(),
                    double(size), r.weight, r.text.c_str(), r.dom_width, r.engine_width, dw,
                    std::isnan(r.max_dx) ? "n/a" : std::to_string(r.max_dx).substr(0, 5).c_str(), r.dom_baseline,
                    r.engine_baseline, db, r.iou, r.ink, r.notes.c_str(), bad ? "**FAIL**" : "");
    }
    if (!out_dir.empty()) {
        std::ofstream j(out_dir + "/results.json");
        j << "[";
        for (std::size_t i = 0; i < results.size(); ++i) {
            const auto& r = results[i];
            j << (i ? ",\n" : "") << "{\"face\":\"" << json_escape(r.face) << "\",\"weight\":" << r.weight
              << ",\"text\":\"" << json_escape(r.text) << "\",\"dom_width\":" << r.dom_width
              << ",\"engine_width\":" << r.engine_width << ",\"iou\":" << r.iou << "}";
        }
        j << "]\n";
    }
    std::printf("%d case(s) outside the limits\n", failures);
    return check && failures ? 1 : 0;
}
