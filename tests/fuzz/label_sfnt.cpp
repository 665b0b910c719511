// The label engine's own reads of a font's tables (OS/2, hhea, trak, fvar).
#include <span>

#include "fuzz_target.h"
#include "label_text/sfnt_tables.h"

// Parses the input as font data at two indexes and runs the table readers on each success,
// discarding their answers.
VEL_FUZZ_TARGET(label_sfnt) {
    using namespace vel::label_text;
    const std::span<const std::uint8_t> bytes(data, size);
    for (std::uint32_t index = 0; index < 2; ++index) {
        auto t = SfntTables::parse(bytes, index);
        // Index 1 is still tried when index 0 fails to parse.
        if (!t) continue;
        (void)read_os2(*t);
        (void)read_hhea(*t);
        (void)has_positioning_tables(*t);
        if (auto trak = read_horizontal_trak(*t))
            for (float s : {0.0f, 9.0f, 12.5f, 100.0f}) (void)normal_tracking(*trak, s);
        (void)fvar_axis_default(*t, vel::fonts::make_tag('w', 'g', 'h', 't'));
    }
    return 0;
}
