/*
 * Finds the row for a call by name and runs its body, on the calling thread or as a runtime task
 * according to the row's mode. The body reads its arguments through Args, which words a failed
 * read as a message naming the command and the key. The body's result or error then goes to the
 * call's Responder, whose sink doubles as the record of whether an answer is still owed: the first
 * answer empties it.
 */
#include "commands/dispatch.h"

#include <fmt/format.h>

namespace vel::commands {

void Responder::resolve(json::Ordered value) {
    if (!sink_) return;
    auto sink = std::move(sink_);
    // A moved-from std::function is in an unspecified state, so it is cleared by hand to keep
    // answered() right. This happens before the sink runs, so a second answer given from inside
    // the sink is dropped.
    sink_ = nullptr;
    sink(Reply{true, std::move(value)});
}

void Responder::reject(std::string message) {
    if (!sink_) return;
    auto sink = std::move(sink_);
    sink_ = nullptr;
    sink(Reply{false, json::Ordered(std::move(message))});
}

std::string command_not_found(std::string_view name) { return fmt::format("command {} not found", name); }

Error Args::invalid(std::string_view key, std::string_view reason) const {
    return err(fmt::format("invalid args `{}` for command `{}`: {}", key, call_.command, reason));
}

Result<json::Node> Args::lookup(std::string_view key, bool absent_ok) const {
    // Static because the returned node still points at it after this function has ended.
    static const json::Value kNull;
    if (std::holds_alternative<std::vector<unsigned char>>(call_.payload))
        return invalid(key, fmt::format("command {} expected a value for key {} but the call carried raw bytes",
                                        call_.command, key));
    const auto& doc = std::get<json::Document>(call_.payload);
    const json::Value& root = doc.root();
    if (root.is_object()) {
        auto it = root.find(key);
        if (it != root.end()) return json::Node{&*it, &doc};
    }
    if (absent_ok) return json::Node{&kNull, &doc};
    // A root that is not an object ends up here as well, as if the key were missing.
    return invalid(key, fmt::format("command {} missing required key {}", call_.command, key));
}

template <class T>
Result<T> Args::read_as(std::string_view key) const {
    auto n = lookup(key);
    if (!n) return std::move(n).take_error();
    auto r = json::Reader<T>::read(*n);
    if (!r) return invalid(key, r.error());
    return r;
}

Result<std::string> Args::text(std::string_view key) const { return read_as<std::string>(key); }

Result<std::vector<std::string>> Args::texts(std::string_view key) const {
    return read_as<std::vector<std::string>>(key);
}

Result<bool> Args::boolean(std::string_view key) const { return read_as<bool>(key); }

Result<std::optional<std::vector<std::string>>> Args::optional_texts(std::string_view key) const {
    auto n = lookup(key, /*absent_ok=*/true);
    if (!n) return std::move(n).take_error();
    auto r = json::Reader<std::optional<std::vector<std::string>>>::read(*n);
    if (!r) return invalid(key, r.error());
    return r;
}

namespace {

void run_body(Body body, Invocation& call) {
    Args args(call);
    Result<json::Ordered> r = [&]() -> Result<json::Ordered> {
        // Nothing may escape a command: a stray library exception becomes its message.
        try {
            return body(args);
        } catch (const std::exception& e) {
            return err(e.what());
        } catch (...) {
            return err("unexpected failure");
        }
    }();
    if (r)
        call.responder.resolve(std::move(r).value());
    else
        call.responder.reject(r.error());
}

}  // namespace

bool dispatch(std::span<const CommandRow> table, Invocation& call) {
    const CommandRow* row = nullptr;
    for (const auto& r : table) {
        // The first match wins; a row without a body is passed over as if its name were absent.
        if (r.body && r.name == call.command) {
            row = &r;
            break;
        }
    }
    if (!row) return false;

    if (row->mode == Mode::Inline) {
        run_body(row->body, call);
        return true;
    }
    // Task, Reader or Picture: the whole call moves into the task; the dispatcher never waits for it.
    auto app = call.app;
    // Responder can be moved but not copied; the shared pointer keeps the lambdas below copyable
    // and the call alive until the body has run. The app reference is copied beforehand because
    // this move takes call.app along.
    auto moved = std::make_shared<Invocation>(std::move(call));
    Body body = row->body;
    if (row->mode == Mode::Reader || row->mode == Mode::Picture)
        app->runtime().spawn_reader([moved, body] { run_body(body, *moved); }, row->mode == Mode::Picture);
    else app->runtime().spawn([moved, body] { run_body(body, *moved); });
    return true;
}

}  // namespace vel::commands
