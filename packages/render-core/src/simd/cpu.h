// Which vector instruction set the pixel loops may use on this processor.
// Hot loops keep a baseline path and add faster ones in functions compiled
// for a wider set (`__attribute__((target(...)))`), chosen at run time here.
// Every path of a loop gives the same bytes; tests force each one in turn.
#pragma once

namespace vel::simd {

enum class Level {
    Scalar,  // plain C++
    Sse2,    // the x86-64 baseline
    Avx2,    // AVX2 (with FMA available, though exact loops do not use it)
    Avx512,  // AVX-512 F, BW, DQ and VL
};

// The widest level both this processor and the current limit allow.
Level level();

// Caps level() for the whole process (tests run every path through this).
// Not for use while pixel work runs on other threads.
void set_level_limit(Level limit);

}  // namespace vel::simd
