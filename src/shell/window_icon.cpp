/*
 * Lists the embedded icon PNGs by size and decodes them into pixbufs. Each image goes through a
 * loader of its own and is checked against its listed size, so one bad image costs only its own
 * entry.
 */
#include "shell/window_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "shell/glib_owner.h"

namespace vel::embedded {
extern const std::string_view window_icon_16_png;
extern const std::string_view window_icon_32_png;
extern const std::string_view window_icon_48_png;
extern const std::string_view window_icon_128_png;
extern const std::string_view window_icon_256_png;
}  // namespace vel::embedded

namespace vel::shell {

const std::vector<WindowIconImage>& window_icon_images() {
    // Built on the first call, not during static initialisation, where the views of another
    // translation unit might not be set yet.
    static const std::vector<WindowIconImage> images{
        {16, embedded::window_icon_16_png},   {32, embedded::window_icon_32_png},
        {48, embedded::window_icon_48_png},   {128, embedded::window_icon_128_png},
        {256, embedded::window_icon_256_png},
    };
    return images;
}

std::vector<GdkPixbuf*> decode_window_icons(std::vector<std::string>* problems) {
    std::vector<GdkPixbuf*> out;
    for (const auto& img : window_icon_images()) {
        GErrorOwner e;
        Ref<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", e.out()));
        GdkPixbuf* pb = nullptr;
        if (loader && gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(img.png.data()),
                                              img.png.size(), e.out()) &&
            gdk_pixbuf_loader_close(loader.get(), e.out())) {
            // Borrowed from the loader, which drops it at the end of this iteration; the
            // g_object_ref below keeps accepted images alive.
            pb = gdk_pixbuf_loader_get_pixbuf(loader.get());
        } else if (loader) {
            // A loader must be closed before its last reference goes, even after a failed write.
            // The null error argument leaves the first error in e.
            gdk_pixbuf_loader_close(loader.get(), nullptr);
        }
        std::string problem;
        if (!pb) {
            problem = e.message("no image");
        } else if (gdk_pixbuf_get_width(pb) != img.size || gdk_pixbuf_get_height(pb) != img.size) {
            // A 32 px entry that decodes to 16 by 16 is reported as "32 px: 16x16".
            problem = std::to_string(gdk_pixbuf_get_width(pb)) + "x" + std::to_string(gdk_pixbuf_get_height(pb));
        } else {
            out.push_back(GDK_PIXBUF(g_object_ref(pb)));
        }
        if (!problem.empty() && problems) problems->push_back(std::to_string(img.size) + " px: " + problem);
    }
    return out;
}

}  // namespace vel::shell
