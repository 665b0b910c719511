// One raw Deflate64 stream, inflated under a cap.
#include <span>
#include <string>

#include "fuzz_target.h"
#include "libraries/deflate64.h"

VEL_FUZZ_TARGET(deflate64) {
    std::string out;
    (void)vel::libraries::inflate64(std::span(data, size), 1u << 20, out);
    return 0;
}
