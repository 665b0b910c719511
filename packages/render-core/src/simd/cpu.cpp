/*
 * Picks the vector level as the lower of what the processor supports, detected once on the first
 * call, and an adjustable process-wide cap.
 */
#include "simd/cpu.h"

#include <algorithm>
#include <atomic>

namespace vel::simd {

namespace {

Level detect() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl"))
        return Level::Avx512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return Level::Avx2;
#endif
#if defined(__SSE2__)
    return Level::Sse2;
#else
    return Level::Scalar;
#endif
}

std::atomic<Level> g_limit{Level::Avx512};

}  // namespace

Level level() {
    static const Level supported = detect();
    // std::min relies on Level being declared from narrowest to widest: an Avx512 processor capped
    // at Sse2 gives Sse2, and a cap above the supported level changes nothing.
    return std::min(supported, g_limit.load(std::memory_order_relaxed));
}

void set_level_limit(Level limit) { g_limit.store(limit, std::memory_order_relaxed); }

}  // namespace vel::simd
