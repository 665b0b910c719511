#include "harness_context.h"

std::unique_ptr<vel::label_text::LabelContext> harness_context() {
    auto ctx = std::make_unique<vel::label_text::LabelContext>();
    ctx->options.engine = vel::fonts::PreviewEngine::WebKit;
    return ctx;
}

std::vector<std::string> harness_texts() {
    return {"AV AV well-known Café", "Main St 1.2 km", "Shop \xD7\x90\xD7\x91\xD7\x92 12 def"};
}
