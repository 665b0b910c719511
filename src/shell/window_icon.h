// The application icon as the window shows it: PNGs rendered from
// icons/velmorant.svg at build time and compiled into the executable, so the
// window has its icon whether or not the desktop files are installed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

typedef struct _GdkPixbuf GdkPixbuf;

namespace vel::shell {

struct WindowIconImage {
    int size;              // width and height in pixels
    std::string_view png;  // the encoded image
};

// Every size, smallest first (16, 32, 48, 128 and 256 px).
const std::vector<WindowIconImage>& window_icon_images();

// The images decoded, in the same order, each with one reference for the
// caller. An image that does not decode to its size is left out and named in
// `problems`.
std::vector<GdkPixbuf*> decode_window_icons(std::vector<std::string>* problems = nullptr);

}  // namespace vel::shell
