/*
 * Performs a blocking HTTP exchange with libsoup and follows redirects in its own loop. Each pass
 * checks the URL, sends a fresh message on the shared session and then either works out the next
 * URL or reads the answer to its end. The URL, the method and whether a body is sent are carried
 * from pass to pass. Failures come back as errors, while an HTTP status such as 404 is an ordinary
 * answer.
 */
#include "shell/facilities/http_client.h"

#include <libsoup/soup.h>

#include <memory>

#include "shell/glib_owner.h"

namespace vel::shell::facilities {
namespace {

// Other 3xx codes, such as 304, are returned to the caller as they are.
bool redirect_status(int s) { return s == 301 || s == 302 || s == 303 || s == 307 || s == 308; }

}  // namespace

Result<HttpResponse> http_exchange(const HttpRequest& req, const UrlCheck& check, const HttpLimits& limits,
                                   GCancellable* cancel, const HttpProgress* progress) {
    Ref<SoupSession> session(soup_session_new_with_options("timeout", limits.timeout_seconds, "idle-timeout",
                                                           limits.timeout_seconds, "user-agent", "Velmorant",
                                                           nullptr));
    std::string url = req.url;
    std::string method = req.method;
    bool send_body = req.has_body;
    for (int hop = 0;; ++hop) {
        // Runs before anything is sent, for the first URL as well as for each redirect target.
        VEL_CHECK(check(url));
        // soup parses the URL again; it must agree with the checked text.
        GErrorOwner e;
        UriRef uri(g_uri_parse(url.c_str(), GUriFlags(SOUP_HTTP_URI_FLAGS), e.out()));
        if (!uri) return err("invalid URL: " + e.message("unreadable"));
        Ref<SoupMessage> msg(soup_message_new_from_uri(method.c_str(), uri.get()));
        uri.reset();
        if (!msg) return err("invalid request");
        // Without this flag soup would follow a redirect itself, and the new URL would never pass
        // `check`.
        soup_message_add_flags(msg.get(), SOUP_MESSAGE_NO_REDIRECT);
        SoupMessageHeaders* h = soup_message_get_request_headers(msg.get());
        for (const auto& [k, v] : req.headers) soup_message_headers_replace(h, k.c_str(), v.c_str());
        if (send_body) {
            BytesRef b(g_bytes_new(req.body.data(), req.body.size()));
            // Reads back the Content-Type set from the request's headers, so those must already be
            // in place.
            const char* type = soup_message_headers_get_content_type(h, nullptr);
            soup_message_set_request_body_from_bytes(msg.get(), type, b.get());
        }
        // Returns once the response headers have arrived; the body is still to be read from the
        // stream.
        Ref<GInputStream> stream(soup_session_send(session.get(), msg.get(), cancel, e.out()));
        if (!stream) return err("request failed: " + e.message("no answer"));
        const int status = static_cast<int>(soup_message_get_status(msg.get()));
        SoupMessageHeaders* rh = soup_message_get_response_headers(msg.get());
        if (redirect_status(status)) {
            const char* loc = soup_message_headers_get_one(rh, "Location");
            if (!loc) return err("redirect without a location");
            // `hop` counts the redirects already followed. With a limit of 5, hops 0 to 4 may
            // redirect and a redirect on hop 5 fails, so at most six requests are sent.
            if (hop >= limits.max_redirects) return err("too many redirects");
            // Location may be relative: "/b" keeps the scheme and host of the request just made.
            UriRef next(
                g_uri_parse_relative(soup_message_get_uri(msg.get()), loc, GUriFlags(SOUP_HTTP_URI_FLAGS), e.out()));
            if (!next) return err("invalid redirect: " + e.message("unreadable"));
            url = take_text(g_uri_to_string(next.get()));
            // 303 turns any method into GET, 301 and 302 only POST. After 307 and 308 the method
            // and the body are sent again unchanged.
            if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
                method = "GET";
                send_body = false;
            }
            g_input_stream_close(stream.get(), nullptr, nullptr);
            continue;
        }
        HttpResponse out;
        out.status = status;
        if (const char* r = soup_message_get_reason_phrase(msg.get())) out.status_text = r;
        out.url = url;
        SoupMessageHeadersIter it;
        soup_message_headers_iter_init(&it, rh);
        const char* name = nullptr;
        const char* value = nullptr;
        while (soup_message_headers_iter_next(&it, &name, &value)) out.headers.emplace_back(name, value);
        const goffset announced = soup_message_headers_get_content_length(rh);
        // Refuses early when the announced length is over the limit. A missing length reads as 0
        // and passes, so the loop below counts the bytes as well.
        if (announced > 0 && static_cast<unsigned long long>(announced) > limits.max_body)
            return err("the answer is too large");
        if (progress && progress->started) progress->started(announced > 0 ? announced : -1);
        char buf[65536];
        for (;;) {
            const gssize n = g_input_stream_read(stream.get(), buf, sizeof buf, cancel, e.out());
            if (n < 0) return err("reading the answer failed: " + e.message("read error"));
            if (n == 0) break;
            // Tested before appending, so the body never grows past max_body; one of exactly that
            // size is accepted.
            if (out.body.size() + static_cast<size_t>(n) > limits.max_body) return err("the answer is too large");
            out.body.append(buf, static_cast<size_t>(n));
            if (progress && progress->chunk) progress->chunk(static_cast<size_t>(n));
        }
        return out;
    }
}

}  // namespace vel::shell::facilities
