# Writes a C++ source that holds the bytes of INPUT as a std::string_view named
# vel::embedded::SYMBOL. Run with: cmake -DINPUT=... -DOUTPUT=... -DSYMBOL=... -P
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR byte_len "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," body "${hex}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.\n#include <string_view>\nnamespace vel::embedded {\nstatic const char ${SYMBOL}_bytes[] = {${body} 0};\nextern const std::string_view ${SYMBOL}(${SYMBOL}_bytes, ${byte_len});\n}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
