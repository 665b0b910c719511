/*
 * Drives dispatch() against a small table of test commands, each with a body that shows one
 * behaviour: reading arguments, failing, throwing, blocking or meeting another read. Every call
 * carries a Responder that fulfils a promise, so a test sees both whether the name was handled and
 * when the answer arrives. Some bodies share globals with the tests, which set them before making
 * the call. The closing test inspects the application's own table instead, without running its
 * commands.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <future>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "commands/dispatch.h"
#include "commands/test_commands.h"
#include "json/read.h"
#include "shell/headless.h"

namespace {

using namespace vel;
using namespace vel::commands;

// Record argument with one field of each kind: optional, required, and optional but omittable. The
// order in the spec matters, because the array form fills the fields by position.
struct Rec {
    std::optional<std::string> model;
    double x = 0;
    std::optional<double> angle;
    static const json::RecordSpec<Rec>& record_spec() {
        // The name given here appears in the error texts. Without reject_duplicates a click_x
        // given twice would not be the error that the record test expects.
        static const json::RecordSpec<Rec> spec("UnprojectParams", {
            json::optional("projection_model", &Rec::model),
            json::required("click_x", &Rec::x),
            json::optional("crop_angle", &Rec::angle).omittable(),
        }, json::RecordOptions{.reject_duplicates = true});
        return spec;
    }
};

// Goes up only once both texts have been read, so an unchanged count proves that a rejected call
// never got past its arguments.
std::atomic<int> g_body_runs{0};
// Set by the test before it calls, then compared in body_read with the thread the body runs on.
std::thread::id g_caller;

// VEL_TRY leaves the body with the first error, so the order of these reads decides which argument
// a rejection names when both are bad.
Result<json::Ordered> body_two_texts(const Args& a) {
    VEL_TRY(auto s, a.text("sourcePath"));
    VEL_TRY(auto d, a.text("displayName"));
    ++g_body_runs;
    return json::Ordered(s + "|" + d);
}

// An absent list and a null list both leave photos empty, and the answer shows either as null.
Result<json::Ordered> body_scan(const Args& a) {
    VEL_TRY(auto folder, a.text("folderPath"));
    VEL_TRY(auto photos, a.optional_texts("photos"));
    return json::Ordered{{"folder", folder}, {"photos", photos ? json::Ordered(*photos) : json::Ordered(nullptr)}};
}

// The -1.0 in the answer marks a crop_angle that was not given.
Result<json::Ordered> body_record(const Args& a) {
    VEL_TRY(auto r, a.record<Rec>("params"));
    return json::Ordered::array({r.x, r.angle ? *r.angle : -1.0});
}

Result<json::Ordered> body_flags(const Args& a) {
    VEL_TRY(auto zip, a.text("zipPath"));
    VEL_TRY(auto logos, a.boolean("importLogos"));
    return json::Ordered::array({zip, logos});
}

Result<json::Ordered> body_no_args(const Args&) { return json::Ordered(nullptr); }

Result<json::Ordered> body_fails(const Args&) { return err("Logo not found: abc"); }

// Points at a promise owned by the running test, which must outlive the task. A promise hands out
// its future once, so each blocked call needs a fresh one. A bad path returns before the pointer
// is touched.
std::promise<void>* g_release = nullptr;
Result<json::Ordered> body_waits(const Args& a) {
    VEL_TRY(auto p, a.text("path"));
    g_release->get_future().wait();
    return json::Ordered(p);
}

Result<json::Ordered> body_throws(const Args&) { throw std::runtime_error("boom"); }

// Reads meet here: each waits (up to a time-out) until `g_reads_wanted` of
// them have started, which only happens when they run side by side.
std::mutex g_reads_mu;
std::condition_variable g_reads_cv;
int g_reads_started = 0;
int g_reads_wanted = 0;
Result<json::Ordered> body_read(const Args& a) {
    VEL_TRY(auto p, a.text("path"));
    // wait_for gives up this mutex while it sleeps. That lets the second read in, which raises the
    // count from 1 to 2 and wakes the first.
    std::unique_lock lk(g_reads_mu);
    ++g_reads_started;
    g_reads_cv.notify_all();
    // Yields the predicate's final value, so if the reads ran one after the other the first would
    // report false after five seconds instead of hanging the test.
    const bool met = g_reads_cv.wait_for(lk, std::chrono::seconds(5),
                                         [] { return g_reads_started >= g_reads_wanted; });
    const bool off_caller = std::this_thread::get_id() != g_caller;
    return json::Ordered::array({p, met, off_caller});
}

// The mode decides where a body runs: Inline on the calling thread before dispatch returns, Task
// and Reader away from it. The row with a null body must be treated like an unknown name.
const CommandRow kRows[] = {
    {"add_logo", Mode::Inline, body_two_texts},
    {"scan_sidecars", Mode::Task, body_scan},
    {"unproject_to_gps", Mode::Inline, body_record},
    {"import_library_assets", Mode::Inline, body_flags},
    {"list_fonts", Mode::Inline, body_no_args},
    {"delete_logo", Mode::Inline, body_fails},
    {"real_path", Mode::Task, body_waits},
    {"list_logos", Mode::Inline, body_throws},
    {"not_wired_yet", Mode::Inline, nullptr},
    {"read_exif", Mode::Reader, body_read},
};

struct Outcome {
    bool handled;
    std::future<Reply> reply;
};

// The responder may run on another thread after this function has returned, so the lambda shares
// ownership of the promise. The application object is created once and shared by the calls of all
// tests.
Outcome call(const std::string& name, commands::Payload payload) {
    static auto app = std::make_shared<shell::HeadlessApp>();
    auto promise = std::make_shared<std::promise<Reply>>();
    Invocation inv{name, std::move(payload), app, nullptr,
                   Responder([promise](Reply r) { promise->set_value(std::move(r)); })};
    bool handled = dispatch(kRows, inv);
    return {handled, promise->get_future()};
}

Outcome call(const std::string& name, const char* args) {
    auto doc = json::Document::parse(args);
    EXPECT_TRUE(doc) << args;
    return call(name, std::move(*doc));
}

// Takes the outcome by value because get() uses up the future; a named outcome has to be moved in.
Reply answer(Outcome o) {
    EXPECT_TRUE(o.handled);
    EXPECT_EQ(o.reply.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    return o.reply.get();
}

TEST(Dispatch, NamesMatchExactly) {
    // Near misses: wrong case, a blank before or after, one character less or more, the empty
    // name, and a row without a body.
    for (const char* name : {"Add_logo", "add_logo ", " add_logo", "add_log", "add_logo2", "ADD_LOGO", "", "not_wired_yet"}) {
        auto o = call(name, "{}");
        EXPECT_FALSE(o.handled) << '"' << name << '"';
    }
    EXPECT_EQ(command_not_found("Add_logo"), "command Add_logo not found");
}

TEST(Dispatch, ReadsArgumentsInOrderAndIgnoresUnknownKeys) {
    // The order of keys in the JSON does not matter. SourcePath differs in case from sourcePath,
    // so it counts as unknown and its integer value raises no type error.
    auto r = answer(call("add_logo", R"({"displayName":"Mark","sourcePath":"/a.png","extra":1,"SourcePath":2})"));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.value, "/a.png|Mark");
}

TEST(Dispatch, MissingOrBadArgumentRejectsBeforeTheBodyRuns) {
    // The counter keeps its value from one test to the next, so it is compared with its earlier
    // value and not with zero.
    const int before = g_body_runs;
    auto r = answer(call("add_logo", R"({"sourcePath":"/a.png"})"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value, "invalid args `displayName` for command `add_logo`: command add_logo missing required key displayName");
    auto t = answer(call("add_logo", R"({"sourcePath":5,"displayName":"x"})"));
    EXPECT_EQ(t.value, "invalid args `sourcePath` for command `add_logo`: invalid type: integer `5`, expected a string");
    // A null for a required boolean is reported as a wrong type, not as a missing key.
    auto n = answer(call("import_library_assets", R"({"zipPath":"/b.zip","importLogos":null})"));
    EXPECT_EQ(n.value, "invalid args `importLogos` for command `import_library_assets`: invalid type: null, expected a boolean");
    EXPECT_EQ(g_body_runs, before);
}

TEST(Dispatch, OptionalListAbsentOrNull) {
    for (const char* args : {R"({"folderPath":"/p"})", R"({"folderPath":"/p","photos":null})"}) {
        auto r = answer(call("scan_sidecars", args));
        ASSERT_TRUE(r.ok);
        EXPECT_TRUE(r.value["photos"].is_null()) << args;
    }
    auto r = answer(call("scan_sidecars", R"({"folderPath":"/p","photos":["a.jpg"]})"));
    EXPECT_EQ(r.value["photos"][0], "a.jpg");
    auto bad = answer(call("scan_sidecars", R"({"folderPath":"/p","photos":"a.jpg"})"));
    EXPECT_EQ(bad.value, "invalid args `photos` for command `scan_sidecars`: invalid type: string \"a.jpg\", expected a sequence");
}

TEST(Dispatch, RecordArgumentInObjectOrArrayForm) {
    EXPECT_EQ(answer(call("unproject_to_gps", R"({"params":{"click_x":3}})")).value, json::Ordered::array({3.0, -1.0}));
    // Positions map to projection_model, click_x and crop_angle, so x is 3 and the angle 9. The
    // last field is omittable, so [null,3] is accepted too and gives -1.
    EXPECT_EQ(answer(call("unproject_to_gps", R"({"params":[null,3,9]})")).value, json::Ordered::array({3.0, 9.0}));
    EXPECT_EQ(answer(call("unproject_to_gps", R"({"params":[null,3]})")).value, json::Ordered::array({3.0, -1.0}));
    // One element is too few because click_x is required, and four are too many. The "3 elements"
    // in the message counts the omittable field as well.
    struct Case {
        const char* args;
        const char* reason;
    } cases[] = {
        {R"({"params":5})", "invalid type: integer `5`, expected struct UnprojectParams"},
        {R"({"params":"x"})", "invalid type: string \"x\", expected struct UnprojectParams"},
        {R"({"params":[null]})", "invalid length 1, expected struct UnprojectParams with 3 elements"},
        {R"({"params":[null,1,2,3]})", "invalid length 4, expected fewer elements in array"},
        {R"({"params":{"click_x":1,"click_x":2}})", "duplicate field `click_x`"},
        {R"({"params":{}})", "missing field `click_x`"},
    };
    for (const auto& c : cases) {
        auto r = answer(call("unproject_to_gps", c.args));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.value, std::string("invalid args `params` for command `unproject_to_gps`: ") + c.reason) << c.args;
    }
}

TEST(Dispatch, RawBytesPayload) {
    // Refused at the first argument looked up by key; commands without such
    // arguments run normally.
    auto r = answer(call("add_logo", std::vector<unsigned char>{1, 2, 3}));
    EXPECT_FALSE(r.ok);
    // rfind with position 0 can only match at the start, so this checks the prefix and leaves the
    // wording of the reason open.
    EXPECT_EQ(r.value.get<std::string>().rfind("invalid args `sourcePath` for command `add_logo`: ", 0), 0u);
    auto ok = answer(call("list_fonts", std::vector<unsigned char>{1, 2, 3}));
    EXPECT_TRUE(ok.ok);
    EXPECT_TRUE(ok.value.is_null());
}

TEST(Dispatch, BodyErrorsAndExceptionsBecomeRejections) {
    auto r = answer(call("delete_logo", "{}"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value, "Logo not found: abc");
    auto t = answer(call("list_logos", "{}"));
    EXPECT_FALSE(t.ok);
    // The rejection carries the text of the thrown runtime_error, so an exception in a body
    // reaches the caller as an ordinary answer.
    EXPECT_EQ(t.value, "boom");
}

TEST(Dispatch, InlineAnswersBeforeReturnTaskAfter) {
    auto inline_call = call("list_fonts", "{}");
    // A wait of zero seconds finds the future ready only if the body had already answered when
    // dispatch returned.
    EXPECT_EQ(inline_call.reply.wait_for(std::chrono::seconds(0)), std::future_status::ready);

    std::promise<void> release;
    // Must be set before the call, since the task may start at once and reads the pointer from its
    // own thread.
    g_release = &release;
    auto task_call = call("real_path", R"({"path":"/x"})");
    EXPECT_TRUE(task_call.handled);
    // The dispatcher has returned; the task cannot answer until released.
    EXPECT_EQ(task_call.reply.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // Has to come before answer(), which gives the task five seconds to reply.
    release.set_value();
    auto r = answer(std::move(task_call));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.value, "/x");
}

TEST(Dispatch, ReadsRunSideBySideOffTheCallingThread) {
    g_caller = std::this_thread::get_id();
    {
        // The counter is reset before the calls start. The wanted number must equal the number of
        // calls below, or the reads would either time out or meet too early.
        std::lock_guard lk(g_reads_mu);
        g_reads_started = 0;
        g_reads_wanted = 2;
    }
    auto first = call("read_exif", R"({"path":"/a.jpg"})");
    auto second = call("read_exif", R"({"path":"/b.jpg"})");
    // Both calls returned before either read could finish alone.
    for (auto* o : {&first, &second}) EXPECT_TRUE(o->handled);
    const auto a = answer(std::move(first));
    const auto b = answer(std::move(second));
    ASSERT_TRUE(a.ok && b.ok);
    // The two true values are met and off_caller: the reads overlapped, and this one ran on a
    // thread other than the test's.
    EXPECT_EQ(a.value, json::Ordered::array({"/a.jpg", true, true}));
    EXPECT_EQ(b.value, json::Ordered::array({"/b.jpg", true, true}));
    // An argument error is still this call's own answer.
    auto bad = answer(call("read_exif", R"({"path":2})"));
    // The bad path makes body_read return before it takes the lock, so the meeting counter plays
    // no part here.
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.value, "invalid args `path` for command `read_exif`: invalid type: integer `2`, expected a string");
}

TEST(Dispatch, TaskArgumentErrorsAreAnsweredFromTheTask) {
    // The call still counts as handled, because the name is known; the argument is only read once
    // the body runs in the task.
    auto r = answer(call("real_path", R"({"path":1})"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value, "invalid args `path` for command `real_path`: invalid type: integer `1`, expected a string");
}

// The first answer wins: the later reject is dropped without reaching the callback, so the count
// stays at 1.
TEST(Dispatch, ResponderAnswersOnce) {
    int count = 0;
    Responder r([&](Reply) { ++count; });
    r.resolve(1);
    r.reject("again");
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(r.answered());
}

TEST(CommandTable, FiftyRowsWithTasksAndReaders) {
    auto rows = application_rows();
    ASSERT_EQ(rows.size(), 50u);
    std::set<std::string_view> names;
    size_t tasks = 0;
    for (const auto& r : rows) {
        names.insert(r.name);
        if (r.mode == Mode::Task) ++tasks;
    }
    // The photo readers run off the window's thread, the pictures on readers
    // of their own; everything else keeps its mode.
    const std::set<std::string_view> picture_names = {"read_image_base64", "read_thumbnail_base64"};
    for (const auto& r : rows) {
        // Comparing two truth values checks both directions: a listed name must have the mode, and
        // no other name may have it.
        EXPECT_EQ(r.mode == Mode::Picture, picture_names.count(r.name) == 1) << r.name;
        EXPECT_EQ(r.mode == Mode::Reader, r.name == "read_exif") << r.name;
    }
    // The set drops repeats, so 50 entries for 50 rows means that no name occurs twice.
    EXPECT_EQ(names.size(), 50u);
    EXPECT_EQ(tasks, 17u);  // the sixteen of the interface plus georef_token
    const std::set<std::string_view> task_names = {
        "open_folder", "pick_export_folder", "build_pseudo_ortho", "composite_edit", "build_edit_proxy",
        "folder_check", "export_folder_check", "real_path", "export_images", "scan_sidecars", "file_sha256_batch",
        "get_logo_preview", "pick_and_add_logo", "pick_and_add_font", "export_library",
        "pick_library_bundle", "georef_token"};
    for (const auto& r : rows) {
        // Together with the count of 17, this shows that every name in the list is present in the
        // table as a task.
        EXPECT_EQ(r.mode == Mode::Task, task_names.count(r.name) == 1) << r.name;
        EXPECT_GE(r.name.size(), 8u);
        EXPECT_LE(r.name.size(), 21u);
    }
    EXPECT_EQ(rows.front().name, "open_folder");
    // Index 48 is the last but one; the size assertion at the top keeps it in range.
    EXPECT_EQ(rows[48].name, "import_library_assets");
}

}  // namespace
