// The interface's HTTP client (used by the account-service client). A request
// is registered by "fetch", run by "fetch_send" and its body taken by
// "fetch_read_body"; every URL, also after a redirect, must be in the
// operation's command scope.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <mutex>

#include "shell/facilities/allow_list.h"
#include "shell/facilities/base64.h"
#include "shell/facilities/handlers.h"
#include "shell/facilities/http_client.h"
#include "shell/facilities/url_scope.h"
#include "shell/glib_owner.h"

namespace vel::shell::facilities {
namespace {

// One request from "fetch" until its body is read. It is held by shared pointer because a worker
// may still be using it after it has left g_requests.
struct Pending {
    HttpRequest request;
    Ref<GCancellable> cancel{g_cancellable_new()};
    std::optional<HttpResponse> response;
};

std::mutex g_mu;
std::map<long long, std::shared_ptr<Pending>> g_requests;
// Ids start at 1 and are not reused while the program runs, so an old id cannot reach a newer
// request.
std::atomic<long long> g_next{1};

// The characters HTTP permits in a token. The cast matters because isalnum is undefined for
// negative char values.
bool token_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool valid_token(std::string_view s) {
    return !s.empty() && s.size() <= 256 && std::all_of(s.begin(), s.end(), token_char);
}

// A CR or LF would end the header line and let the rest pass as another header; a NUL would cut
// the text short when it is handed on as a C string. An empty value is accepted.
bool valid_header_value(std::string_view s) {
    return s.size() <= 16384 && std::none_of(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n' || c == 0; });
}

// Leaves the entry registered, for "fetch_send"; take removes it.
std::shared_ptr<Pending> find(long long rid) {
    std::lock_guard lock(g_mu);
    auto it = g_requests.find(rid);
    return it == g_requests.end() ? nullptr : it->second;
}

// Lookup and removal happen under one lock, so of two callers with the same id only one gets the
// request.
std::shared_ptr<Pending> take(long long rid) {
    std::lock_guard lock(g_mu);
    auto it = g_requests.find(rid);
    if (it == g_requests.end()) return nullptr;
    auto p = it->second;
    g_requests.erase(it);
    return p;
}

// Builds the request from the arguments and stops at the first one that is refused, so nothing is
// registered for a bad call.
Result<HttpRequest> read_request(const Call& call) {
    HttpRequest r;
    VEL_TRY(r.url, arg_text(call, "url"));
    VEL_CHECK(check_http_url(r.url, 1));
    r.method = arg_opt_text(call, "method").value_or("GET");
    if (!valid_token(r.method)) return err("invalid method");
    // Headers as [[name, value], ...] (what the interface sends) or {name: value}.
    if (call.args.contains("headers") && !call.args.at("headers").is_null()) {
        // arg_text has already shown that the arguments are an object, so they can be searched
        // directly.
        const auto& hs = call.args.at("headers");
        if (!hs.is_array() && !hs.is_object()) return err("headers must be pairs of texts");
        for (auto it = hs.begin(); it != hs.end(); ++it) {
            std::string k, v;
            if (hs.is_object() && it.value().is_string()) {
                k = it.key();
                v = it.value().get<std::string>();
            } else if (hs.is_array() && it->is_array() && it->size() == 2 && (*it)[0].is_string() &&
                       (*it)[1].is_string()) {
                k = (*it)[0].get<std::string>();
                v = (*it)[1].get<std::string>();
            } else {
                return err("headers must be pairs of texts");
            }
            if (!valid_token(k) || !valid_header_value(v)) return err("invalid header " + k);
            // Tested before adding: the hundredth header is accepted and the next one refused.
            if (r.headers.size() >= 100) return err("too many headers");
            r.headers.emplace_back(std::move(k), std::move(v));
        }
    }
    if (auto body = arg_opt_text(call, "body")) {
        auto bytes = from_base64(*body);
        if (!bytes) return err("the body is not Base64");
        r.body = std::move(*bytes);
        // Kept apart from the bytes, so that an empty body still differs from no body.
        r.has_body = true;
    }
    return r;
}

Result<long long> rid_of(const Call& call) { return arg_int(call, "rid"); }

}  // namespace

// A URL that cannot be parsed, has another scheme or lies outside the scope gets the same error
// text. `scope` selects the list: "fetch" checks with 1, and each hop of "fetch_send" with 3.
Result<void> check_http_url(const std::string& url, int scope) {
    auto parsed = parse_url(url);
    if (!parsed) return err("url not allowed on the configured scope: " + url);
    if (parsed->scheme != "https" && parsed->scheme != "http") return err("url not allowed on the configured scope: " + url);
    if (!in_scope(*parsed, http_command_scope(scope))) return err("url not allowed on the configured scope: " + url);
    return {};
}

void http_op(Call& call) {
    const std::string& op = call.operation;
    if (op == "fetch") {
        auto req = read_request(call);
        if (!req) return call.responder.reject(req.error());
        auto p = std::make_shared<Pending>();
        p->request = std::move(*req);
        const long long rid = g_next++;
        {
            std::lock_guard lock(g_mu);
            // An entry counts until its body is read, it is cancelled or its exchange fails.
            // Answers that nobody reads therefore use up places, and with 256 entries the next
            // "fetch" is refused.
            if (g_requests.size() >= 256) return call.responder.reject("too many open requests");
            g_requests[rid] = p;
        }
        return call.responder.resolve(rid);
    }
    auto rid = rid_of(call);
    if (!rid) return call.responder.reject(rid.error());
    if (op == "fetch_send") {
        auto p = find(*rid);
        if (!p) return call.responder.reject("no request " + std::to_string(*rid));
        // The lambda holds its own share of the request and a copy of the id, as both locals are
        // gone when the worker runs.
        return answer_later(call, [p, rid = *rid]() -> Result<json::Ordered> {
            auto check = [](const std::string& u) { return check_http_url(u, 3); };
            auto r = http_exchange(p->request, check, HttpLimits{}, p->cancel.get());
            if (!r) {
                // A failed exchange ends the request, so its id cannot be sent again. If a cancel
                // has already removed the entry, this does nothing.
                take(rid);
                return std::move(r).take_error();
            }
            json::Ordered headers = json::Ordered::array();
            // Pairs instead of an object, so that repeated names such as Set-Cookie all survive.
            for (const auto& [k, v] : r->headers) headers.push_back({k, v});
            json::Ordered out{{"status", r->status}, {"statusText", r->status_text}, {"url", r->url},
                              {"headers", std::move(headers)}, {"rid", rid}};
            // Must follow the building of `out`, which reads from *r, and come before the return,
            // since the interface may ask for the body as soon as it has this answer.
            p->response = std::move(*r);
            return out;
        });
    }
    if (op == "fetch_read_body") {
        // Taking the entry frees its place, so the body can be read only once.
        auto p = take(*rid);
        if (!p || !p->response) return call.responder.reject("no answer for request " + std::to_string(*rid));
        return call.responder.resolve(to_base64(p->response->body));
    }
    if (op == "fetch_cancel" || op == "fetch_cancel_body") {
        // Cancelling makes a running exchange fail, which rejects its "fetch_send". An unknown id
        // is no error, so a cancel may be repeated.
        if (auto p = take(*rid)) g_cancellable_cancel(p->cancel.get());
        return call.responder.resolve(nullptr);
    }
    call.responder.reject(not_allowed(call.facility, op));
}

}  // namespace vel::shell::facilities
