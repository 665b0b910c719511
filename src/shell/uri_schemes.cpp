// The two URI schemes of the web context: the embedded interface (its
// index.html with a fresh nonce and the content security policy) and the
// asset scheme for the files the asset scope admits, TIFF transcoded to PNG
// for the view.
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/gtk_shell.h"
#include "shell/page.h"
#include "shell/ui_assets.h"

namespace vel::shell::gui {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

void finish_error(WebKitURISchemeRequest* req, GIOErrorEnum code, const std::string& message) {
    GErrorOwner e(g_error_new_literal(G_IO_ERROR, code, message.c_str()));
    webkit_uri_scheme_request_finish_error(req, e.get());
}

void finish_stream(WebKitURISchemeRequest* req, Ref<GInputStream> stream, gint64 size, const char* type,
                   const Headers& headers) {
    Ref<WebKitURISchemeResponse> r(webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_content_type(r.get(), type);
    webkit_uri_scheme_response_set_status(r.get(), 200, nullptr);
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [k, v] : headers) soup_message_headers_append(h, k.c_str(), v.c_str());
    webkit_uri_scheme_response_set_http_headers(r.get(), h);
    webkit_uri_scheme_request_finish_with_response(req, r.get());
}

// A stream over its own copy of `bytes`.
Ref<GInputStream> copied_stream(std::string_view bytes) {
    BytesRef copy(g_bytes_new(bytes.data(), bytes.size()));
    return Ref<GInputStream>(g_memory_input_stream_new_from_bytes(copy.get()));
}

// TIFF → PNG for the web view. Outside bytes: the size caps keep a hostile
// file from exhausting memory; the decoder reports malformed data as an error.
Result<std::string> tiff_as_png(const std::filesystem::path& path) {
    constexpr gint64 kMaxPixels = 256ll * 1024 * 1024;
    gint w = 0, h = 0;
    if (!gdk_pixbuf_get_file_info(path.c_str(), &w, &h) || w <= 0 || h <= 0) return err("unreadable image");
    if (static_cast<gint64>(w) * h > kMaxPixels) return err("image too large");
    GErrorOwner e;
    Ref<GdkPixbuf> pb(gdk_pixbuf_new_from_file(path.c_str(), e.out()));
    if (!pb) return err(e.message("unreadable image"));
    gchar* buf = nullptr;
    gsize len = 0;
    const gboolean ok = gdk_pixbuf_save_to_buffer(pb.get(), &buf, &len, "png", e.out(), "compression", "1", nullptr);
    GMem<gchar> encoded(buf);
    pb.reset();
    if (!ok) return err(e.message("cannot encode"));
    return std::string(encoded.get(), len);
}

}  // namespace

void Shell::serve_app(WebKitURISchemeRequest* req, gpointer data) {
    auto* self = static_cast<Shell*>(data);
    const char* path = webkit_uri_scheme_request_get_path(req);
    const UiAsset* asset = find_ui_asset(path ? path : "/");
    if (!asset) {
        if (ui_assets().empty() && (!path || std::strcmp(path, "/index.html") == 0)) {
            static const char kNotice[] =
                "<!doctype html><html><head><title>Velmorant</title></head><body>"
                "<p>The interface was not built (run npm run build in ui/).</p></body></html>";
            static const UiAsset kFallback{"/index.html", "text/html; charset=utf-8", kNotice};
            asset = &kFallback;
        } else {
            finish_error(req, G_IO_ERROR_NOT_FOUND, "not found");
            return;
        }
    }
    Headers headers;
    Ref<GInputStream> stream;
    gint64 size = 0;
    if (asset->path == "/index.html") {
        // A fresh nonce per load: an injected inline script cannot guess it.
        const std::string nonce = random_token(18);
        const std::string html = html_with_nonce(asset->bytes, nonce);
        headers.emplace_back("Content-Security-Policy", content_security_policy(self->ctx_, nonce));
        headers.emplace_back("Cache-Control", "no-store");
        size = static_cast<gint64>(html.size());
        stream = copied_stream(html);
    } else {
        size = static_cast<gint64>(asset->bytes.size());
        stream.reset(g_memory_input_stream_new_from_data(asset->bytes.data(), size, nullptr));
    }
    std::string type(asset->content_type);
    finish_stream(req, std::move(stream), size, type.c_str(), headers);
}

void Shell::serve_asset(WebKitURISchemeRequest* req, gpointer data) {
    auto* self = static_cast<Shell*>(data);
    auto file = self->app_->scope().resolve(webkit_uri_scheme_request_get_uri(req));
    if (!file) {
        finish_error(req, G_IO_ERROR_PERMISSION_DENIED, file.error());
        return;
    }
    // Canvases on the page read photo pixels: allow the app origin.
    Headers headers{{"Access-Control-Allow-Origin", self->page_origin_}};
    if (!file->transcode_to_png) {
        // Without waiting: a FIFO under a photo's name would otherwise hold
        // the main thread until a writer came.
        const int fd = ::open(file->path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
            if (fd >= 0) ::close(fd);
            finish_error(req, G_IO_ERROR_NOT_FOUND, "cannot open file");
            return;
        }
        finish_stream(req, Ref<GInputStream>(g_unix_input_stream_new(fd, TRUE)), st.st_size,
                      file->content_type.c_str(), headers);
        return;
    }
    // The request stays alive for the worker; the reference is given back
    // on the main loop once the answer is sent.
    g_object_ref(req);
    self->app_->runtime().spawn_blocking([req, path = file->path, headers] {
        auto png = std::make_shared<Result<std::string>>(tiff_as_png(path));
        on_main([req, png, headers] {
            Ref<WebKitURISchemeRequest> held(req);
            if (!*png) {
                finish_error(req, G_IO_ERROR_INVALID_DATA, png->error());
            } else {
                const std::string& b = **png;
                finish_stream(req, copied_stream(b), static_cast<gint64>(b.size()), "image/png", headers);
            }
        });
    });
}

}  // namespace vel::shell::gui
