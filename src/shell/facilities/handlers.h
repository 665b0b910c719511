// The operations of each facility, behind the allow-list check.
#pragma once

#include "shell/facilities/facility.h"

namespace vel::shell::facilities {

// Each answers `call.responder` (now or later). The allow-list has already
// admitted the call.
void app_op(Call& call);
void path_op(Call& call);
void event_op(Call& call);
void window_op(Call& call);
void http_op(Call& call);
void store_op(Call& call);
void account_op(Call& call);
void dialog_op(Call& call);
void opener_op(Call& call);
void updater_op(Call& call);
void process_op(Call& call);

// Argument helpers: the value under `key` of the call's argument object.
Result<std::string> arg_text(const Call& call, std::string_view key);
std::optional<std::string> arg_opt_text(const Call& call, std::string_view key);
Result<long long> arg_int(const Call& call, std::string_view key);
bool arg_bool(const Call& call, std::string_view key, bool fallback);

// Runs `fn` on the blocking pool and answers with its result; the main loop
// is never held up by the network, the disk or the keyring.
void answer_later(Call& call, std::function<Result<json::Ordered>()> fn);

// The HTTP facility's scope check for one operation's command scope.
Result<void> check_http_url(const std::string& url, int scope);

// Answers a Result: resolved with its value or rejected with its message.
void answer(commands::Responder& r, Result<json::Ordered> value);

}  // namespace vel::shell::facilities
