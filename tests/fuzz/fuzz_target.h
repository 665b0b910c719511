// One entry function per fuzz target. With VELMORANT_LIBFUZZER it becomes the
// libFuzzer entry of the target's own executable; otherwise it registers
// itself by name so the regression test can replay the committed crashers
// through exactly the same code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace vel::fuzz {

using Entry = int (*)(const std::uint8_t*, std::size_t);

inline std::map<std::string, Entry>& registry() {
    static std::map<std::string, Entry> r;
    return r;
}

struct Registration {
    Registration(const char* name, Entry e) { registry()[name] = e; }
};

}  // namespace vel::fuzz

#ifdef VELMORANT_LIBFUZZER
#define VEL_FUZZ_TARGET(name)                                                           \
    static int vel_fuzz_one(const std::uint8_t* data, std::size_t size);                \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
        return vel_fuzz_one(data, size);                                                \
    }                                                                                   \
    static int vel_fuzz_one(const std::uint8_t* data, std::size_t size)
#else
#define VEL_FUZZ_TARGET(name)                                                            \
    static int vel_fuzz_one(const std::uint8_t* data, std::size_t size);                 \
    static const ::vel::fuzz::Registration vel_fuzz_registration_##name(#name, vel_fuzz_one); \
    static int vel_fuzz_one(const std::uint8_t* data, std::size_t size)
#endif
