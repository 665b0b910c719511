// The JSON reader under every record read from outside: a document, then the
// crop record through the shared record reader in both of its forms.
#include <string_view>

#include "fuzz_target.h"
#include "json/document.h"
#include "json/read.h"
#include "scene/image_records.h"

VEL_FUZZ_TARGET(records) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)vel::json::parse_as<vel::scene::ExportCrop>(text);
    if (auto doc = vel::json::Document::parse(text)) (void)vel::json::dump(doc->root());
    return 0;
}
