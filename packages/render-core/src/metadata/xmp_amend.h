// Writing the crop baked into an export and the photo's star rating into its
// XMP packet, by plain text edits (no XML parsing: camera packets are kept
// byte for byte apart from the edited spots).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "metadata/jpeg_segments.h"
#include "scene/image_records.h"

namespace vel::metadata {

// The application's own XMP namespace; fixed, since exported files are read
// back by it.
inline constexpr std::string_view kOwnNs = "https://velmorant.app/ns/1.0/";
inline constexpr std::string_view kRdfNs = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr std::string_view kCrsNs = "http://ns.adobe.com/camera-raw-settings/1.0/";

// Fixed point with `decimals` digits, correctly rounded from the exact value.
std::string format_fixed(double v, int decimals);
// Shortest text that reads back exactly, positional, no fraction for whole
// numbers ("4000", "0.0000001").
std::string format_plain_shortest(double v);

std::string own_crop_description(const scene::ExportCrop& crop, double coord_w, double coord_h);
std::string own_rating_description(std::uint8_t rating);

// The crop is the one baked into the pixels, in coordinate-space units, with
// the coordinate space's size. Both take the XMP APP1 payload (29-byte identifier, then the packet) and
// return one of the same form. A block they cannot edit comes back unchanged.
Bytes amend_xmp_with_crop(std::optional<Bytes> xmp, const scene::ExportCrop& crop, double coord_w, double coord_h);
Bytes amend_xmp_with_rating(std::optional<Bytes> xmp, std::uint8_t rating);

bool is_valid_utf8(std::string_view s);

}  // namespace vel::metadata
