// The HTTP facility against loopback servers: in scope it answers, out of
// scope (also after a redirect) nothing reaches the server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <fstream>
#include <sstream>

#include "call.h"
#include "shell/facilities/base64.h"
#include "support/temp_dir.h"

namespace vel::shell::facilities {
namespace {

// Real loopback servers, each a Python child process with its own request log, stand behind these
// tests. The constructor starts the child and waits for the port it prints, and the destructor
// stops it. A helper runs the three-step fetch sequence and joins the decoded body to the response
// head. The test admits one server's origin and leaves the other out, then uses the logs to show
// which requests arrived.
class Server {
public:
    explicit Server(const std::filesystem::path& log) : log_(log) {
        int fds[2];
        // Close-on-exec, so no other child started meanwhile holds the write end.
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        // In the child, standard output becomes the pipe, so the port printed by the script
        // reaches the parent. If Python cannot be started, the child exits, the parent reads end
        // of file and the port stays 0.
        if (pid_ == 0) {
            ::dup2(fds[1], 1);
            const std::string script = std::string(VELMORANT_TEST_DATA) + "/loopback_server.py";
            ::execlp("python3", "python3", script.c_str(), log.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(fds[1]);
        // The port arrives as one line; read all of it.
        std::string line;
        char c;
        for (;;) {
            const ssize_t n = ::read(fds[0], &c, 1);
            // A signal can interrupt the read before any byte has arrived; that is not the end of
            // the line.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || c == '\n') break;
            line += c;
        }
        ::close(fds[0]);
        // atoi gives 0 for an empty or non-numeric line, which the test's port checks catch.
        port_ = std::atoi(line.c_str());
        first_line_ = line;
    }
    ~Server() {
        // The pid stays -1 if the pipe or the fork failed, and kill with -1 would signal every
        // process the user may signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::string log() const {
        std::ifstream in(log_);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    int port() const { return port_; }
    const std::string& first_line() const { return first_line_; }

private:
    std::filesystem::path log_;
    pid_t pid_ = -1;
    int port_ = 0;
    // The raw line as received, kept for the message of a failed first request.
    std::string first_line_;
};

// fetch → fetch_send → fetch_read_body, as the interface's client does it.
test::Answer exchange(const std::string& url, json::Value extra = json::Value::object()) {
    // A copy, so the caller's extra arguments are not changed when the URL is added.
    json::Value args = extra;
    args["url"] = url;
    auto rid = test::call("http", "fetch", args);
    if (!rid.ok) return rid;
    auto head = test::call("http", "fetch_send", {{"rid", rid.value.get<long long>()}});
    if (!head.ok) return head;
    auto body = test::call("http", "fetch_read_body", {{"rid", rid.value.get<long long>()}});
    if (!body.ok) return body;
    // The body arrives as Base64 and is decoded, so tests compare the bytes the server sent.
    head.value["body"] = *from_base64(body.value.get<std::string>());
    return head;
}

TEST(Http, InScopeAnswersOutOfScopeNeverLeaves) {
    test::TempDir tmp;
    Server allowed(tmp.path() / "allowed.log"), outside(tmp.path() / "outside.log");
    ASSERT_GT(allowed.port(), 0);
    ASSERT_GT(outside.port(), 0);
    // Set before the first fetch, as the allowed server is in scope only through this variable.
    setenv("VELMORANT_TEST_HTTP_ALLOW", allowed.url("/*").c_str(), 1);

    auto a = exchange(allowed.url("/ok"));
    ASSERT_TRUE(a.ok) << a.value << " ports: " << allowed.first_line() << " " << outside.first_line();
    EXPECT_EQ(a.value["status"], 200);
    EXPECT_EQ(a.value["body"], "hello from loopback");
    EXPECT_NE(a.value["headers"].dump().find(R"(["X-Test","yes"])"), std::string::npos) << a.value["headers"];

    a = exchange(allowed.url("/echo"), {{"method", "POST"},
                                        {"headers", {{"Authorization", "Bearer t0k"}}},
                                        {"body", to_base64(std::string("a\0b", 3))}});
    ASSERT_TRUE(a.ok) << a.value;
    // The explicit length of 3 keeps the zero byte, which would end a plain C string after "a".
    EXPECT_EQ(a.value["body"], std::string("a\0b", 3));
    EXPECT_NE(a.value["headers"].dump().find(R"(["X-Auth","Bearer t0k"])"), std::string::npos);

    a = exchange(allowed.url("/status/503"));
    ASSERT_TRUE(a.ok);  // an HTTP error status is an answer, not a failure
    EXPECT_EQ(a.value["status"], 503);

    // A redirect inside the scope is followed; one that leaves it is refused.
    a = exchange(allowed.url("/to?url=/ok"));
    EXPECT_EQ(a.value["body"], "hello from loopback");
    a = exchange(allowed.url("/to?url=") + outside.url("/ok"));
    EXPECT_FALSE(a.ok);
    // The error names the redirect's target, not the allowed URL that was asked for.
    EXPECT_EQ(a.value, "url not allowed on the configured scope: " + outside.url("/ok"));

    struct Refused {
        std::string url;
        json::Value extra;
        std::string error;
    };
    // The second case has the allowed host and port, but the user name in front still puts it out
    // of scope. The header case holds a line break, which would otherwise begin a second header
    // line.
    const std::vector<Refused> refused{
        {outside.url("/ok"), json::Value::object(), "url not allowed on the configured scope: " + outside.url("/ok")},
        {"http://user@127.0.0.1:" + std::to_string(allowed.port()) + "/ok", json::Value::object(),
         "url not allowed on the configured scope: http://user@127.0.0.1:" + std::to_string(allowed.port()) + "/ok"},
        {allowed.url("/ok"), {{"method", "GE T"}}, "invalid method"},
        {allowed.url("/ok"), {{"headers", {{"X-A", "b\r\nX-Injected: 1"}}}}, "invalid header X-A"},
        {allowed.url("/ok"), {{"body", "not base64!"}}, "the body is not Base64"},
    };
    // The earlier exchanges have already been logged, so the later check compares with this state
    // and not with an empty log.
    const std::string before = allowed.log();
    for (const auto& r : refused) {
        // These calls stop at fetch: each refusal must come from the first step, before anything
        // is sent.
        auto x = test::call("http", "fetch", [&] { json::Value v = r.extra; v["url"] = r.url; return v; }());
        EXPECT_FALSE(x.ok) << r.url;
        EXPECT_EQ(x.value, r.error);
    }
    // Still empty after the refused redirect and the direct request, so neither reached this
    // server.
    EXPECT_EQ(outside.log(), "");
    EXPECT_EQ(allowed.log(), before);

    EXPECT_EQ(test::call("http", "fetch_send", {{"rid", 424242}}).value, "no request 424242");
    auto rid = test::call("http", "fetch", {{"url", allowed.url("/ok")}});
    EXPECT_TRUE(test::call("http", "fetch_cancel", {{"rid", rid.value}}).ok);
    // Cancelling ends the request, so its number can no longer be sent.
    EXPECT_FALSE(test::call("http", "fetch_send", {{"rid", rid.value}}).ok);
    unsetenv("VELMORANT_TEST_HTTP_ALLOW");
}

}  // namespace
}  // namespace vel::shell::facilities
