// One HTTP exchange for the native side (the interface's HTTP facility and the
// updater): redirects are followed by hand so every hop is checked again.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"

namespace vel::shell::facilities {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool has_body = false;
};

struct HttpResponse {
    int status = 0;
    std::string status_text;
    std::string url;  // after redirects
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

struct HttpLimits {
    size_t max_body = 16u * 1024 * 1024;
    int max_redirects = 5;
    unsigned timeout_seconds = 60;
};

// Checks a URL before each hop; an error refuses the request.
using UrlCheck = std::function<Result<void>(const std::string& url)>;
// Told the announced length (-1 when unknown) once, then each chunk's size.
struct HttpProgress {
    std::function<void(long long content_length)> started;
    std::function<void(size_t chunk)> chunk;
};

// Blocking; call it on a worker thread. `cancel` may be null.
Result<HttpResponse> http_exchange(const HttpRequest& req, const UrlCheck& check, const HttpLimits& limits,
                                   GCancellable* cancel, const HttpProgress* progress = nullptr);

}  // namespace vel::shell::facilities
