// Shared by the pipeline and export benchmarks: the bare libjpeg-turbo decode
// and encode an exported photo is measured against, and readings of the
// resident peak.
#pragma once

#include <cstdint>
#include <vector>

namespace vel::bench {

// A photo-like JPEG (q92, 4:4:4): smooth light, texture and edges, so the
// coder and the filters see realistic data. The same bytes on every call.
std::vector<uint8_t> photo_like_jpeg(uint32_t width, uint32_t height);

// A line of /proc/self/status in kB ("VmRSS:", "VmHWM:").
long status_kb(const char* key);

// Resets the kernel's resident peak so the next reading covers only what
// follows; answers the resident size now.
long reset_peak();

// Growth of the resident peak over `base_kb`, in MB.
double peak_mb_since(long base_kb);

// Whole decode to RGB. With huge_pages the buffer asks for huge pages as the
// pipeline's buffers do, so a comparison is not only about page faults.
std::vector<uint8_t> bare_decode(const std::vector<uint8_t>& jpeg, bool huge_pages, uint32_t* width = nullptr,
                                 uint32_t* height = nullptr);

// Baseline encode of RGB rows with 1 × 1 sampling, as the export writes.
std::vector<uint8_t> bare_encode(const uint8_t* rgb, uint32_t width, uint32_t height, int quality);

}  // namespace vel::bench
