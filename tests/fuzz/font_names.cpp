// The names of a font file imported into the library.
#include <span>

#include "fuzz_target.h"
#include "libraries/font_names.h"

VEL_FUZZ_TARGET(font_names) {
    using namespace vel::libraries;
    const std::span<const std::uint8_t> bytes(data, size);
    if (auto info = read_font_names(bytes))
        for (std::uint16_t id : {1, 2, 4, 16, 17}) (void)pick_name(info->records, id);
    (void)extract_family_name(bytes, "fallback");
    (void)extract_display_name(bytes, "fallback");
    return 0;
}
