// Tags of the TIFF fields that point at the sub-IFDs of an EXIF block.
#pragma once

#include <cstdint>

namespace vel::metadata {

inline constexpr std::uint16_t kTagExifIfd = 0x8769;
inline constexpr std::uint16_t kTagGpsIfd = 0x8825;
inline constexpr std::uint16_t kTagInteropIfd = 0xA005;

}  // namespace vel::metadata
