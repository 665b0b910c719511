// The command table and its dispatcher: one call record in, one answer out.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/result.h"
#include "json/document.h"
#include "json/read.h"
#include "shell/app.h"

namespace vel::commands {

// One answer to the interface: a JSON value that resolves the call, or a JSON
// value (always an error text here) that rejects it.
struct Reply {
    bool ok = true;
    json::Ordered value;
};

// Answers a call exactly once; later answers are ignored.
class Responder {
public:
    Responder() = default;
    explicit Responder(std::function<void(Reply)> sink) : sink_(std::move(sink)) {}
    Responder(Responder&&) = default;
    Responder& operator=(Responder&&) = default;

    void resolve(json::Ordered value);
    void reject(std::string message);
    bool answered() const { return !sink_; }

private:
    std::function<void(Reply)> sink_;
};

// What the page sent: a JSON document, or raw bytes (then every argument that
// is looked up by key is refused).
using Payload = std::variant<json::Document, std::vector<unsigned char>>;

// A call record, as the shell delivers it.
struct Invocation {
    std::string command;
    Payload payload;
    shell::AppRef app;
    shell::WindowRef window;
    Responder responder;
};

// Reads a command's arguments by key; every failure is already the shell's
// invalid-argument message naming the command and the key.
class Args {
public:
    explicit Args(const Invocation& call) : call_(call) {}

    Result<std::string> text(std::string_view key) const;
    Result<std::vector<std::string>> texts(std::string_view key) const;
    // Absent and null both give nothing.
    Result<std::optional<std::vector<std::string>>> optional_texts(std::string_view key) const;
    Result<bool> boolean(std::string_view key) const;

    // A record in object or array form, read by its own reader.
    template <class R>
    Result<R> record(std::string_view key) const {
        auto n = lookup(key);
        if (!n) return std::move(n).take_error();
        auto r = json::Reader<R>::read(*n);
        if (!r) return invalid(key, r.error());
        return r;
    }

    const shell::AppRef& app() const { return call_.app; }
    const shell::WindowRef& window() const { return call_.window; }
    const std::string& command() const { return call_.command; }

    Error invalid(std::string_view key, std::string_view reason) const;

private:
    // The value under `key`, or the invalid-argument message.
    Result<json::Node> lookup(std::string_view key, bool absent_ok = false) const;
    template <class T>
    Result<T> read_as(std::string_view key) const;

    const Invocation& call_;
};

// A command body: reads its arguments and returns the answer or an error text.
using Body = Result<json::Ordered> (*)(const Args&);

// Inline: answered on the dispatching thread before the next call. Task: a
// runtime task. Reader: a short file read on the reading pool; answers of
// several reads may arrive in any order (each call is answered on its own).
// Picture: a read on the picture readers of its own (what the user waits to
// see never queues behind a folder's metadata reads).
enum class Mode { Inline, Task, Reader, Picture };

struct CommandRow {
    std::string_view name;
    Mode mode;
    Body body;  // null until the command's module is built: the name is then not handled
};

// The application's table, in the documented order (49 rows).
std::span<const CommandRow> command_table();

// The dispatcher. Returns false, leaving `call` untouched, when the name is not
// in the table (the shell then rejects it as not found). Otherwise the call is
// consumed: answered before return (inline) or from a runtime task.
bool dispatch(std::span<const CommandRow> table, Invocation& call);
inline bool invoke_handler(Invocation& call) { return dispatch(command_table(), call); }

// The shell's rejection of a name that no row handles.
std::string command_not_found(std::string_view name);

}  // namespace vel::commands
