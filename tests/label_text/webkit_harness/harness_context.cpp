#include "harness_context.h"

#include "fonts/font_store.h"
#include "host_fonts/system_fonts.h"
#include "label_text/font_context_bridge.h"
#include "svg_overlay/font_context.h"

namespace {
// The export's font context on this host: no custom fonts, the system font
// service, WebKit with the host's metrics.
const vel::svg_overlay::FontContext& export_context() {
    static const vel::fonts::FontStore store = vel::fonts::FontStore::read(std::vector<std::pair<std::string, std::string>>{});
    static const vel::svg_overlay::FontContext ctx = vel::svg_overlay::FontContext::make(
        store, std::make_shared<vel::host_fonts::SystemFonts>(), vel::host_fonts::host_render_options());
    return ctx;
}
}  // namespace

std::unique_ptr<vel::label_text::LabelContext> harness_context() {
    return std::make_unique<vel::label_text::LabelContext>(vel::label_text::label_context_of(export_context()));
}

std::vector<std::string> harness_texts() {
    return {
        "AV AV well-known Caf\xC3\xA9",
        "Main St 1.2 km",
        "Shop \xD7\x90\xD7\x91\xD7\x92 12 def",
        "Caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC",
        "Ma\xE1\xB8\x8B\xCC\xA3 x\xCD\x9C" "y",  // ḋ + dot below; a double-width mark
        "\xD8\xB3\xD9\x8E\xD9\x84\xD9\x8E\xD8\xA7\xD9\x85 1",  // Arabic with fatha marks
        "Hi \xF0\x9F\x98\x80 \xF0\x9F\xA7\xBF \xE0\xB8\x81",          // emoticon, nazar amulet, Thai
    };
}
