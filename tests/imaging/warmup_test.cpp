/*
 * Checks the background filling of the DNG cache and the hires_ready events that announce it. Most
 * tests start velmorant-invoke as a child process, read events and answer from its standard output
 * and the log from its standard error. Each run is a new process, so what carries over between
 * runs is the cache folder on disk, kept inside the test's temporary folder. A fake converter
 * makes results quick and predictable, while the tests on damaged files and on the cache folder
 * use real DNGs. The last test calls warm_dng_cache in process to measure timing and concurrency.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "codec/encode.h"
#include "dng_builder.h"
#include "dng_walk/dng_walk.h"
#include "imaging/cache_paths.h"
#include "imaging/warmup.h"
#include "json/document.h"
#include "shell/app.h"
#include "shell/headless.h"
#include "support.h"

namespace vel::imaging {
namespace {

using testing::TempDir;

// A converter that "develops" any source quickly, except names containing
// "bad", after an optional delay.
std::string fake_converter(const TempDir& dir, double delay_s = 0) {
    const auto jpeg = dir.file("developed.jpg");
    std::vector<std::uint8_t> px(8 * 8 * 3, 90);
    testing::write_bytes(jpeg, codec::encode_jpeg(px, 8, 8, 90).value());
    // The converter is called as "-s format jpeg -s formatOptions 95 SOURCE --out TARGET", which
    // makes $7 the source and $9 the target. The source is never opened, so text files can pose as
    // DNGs.
    return testing::write_script(dir, "fake-conv.sh",
                                 fmt::format("sleep {}\ncase \"$7\" in *bad*) echo broken >&2; exit 1;; esac\n"
                                             "cp {} \"$9\"",
                                             delay_s, jpeg));
}

struct Invocation {
    std::vector<json::Value> events;  // payloads of hires_ready, in order
    std::string answer, log;
};

Invocation invoke_warm(const TempDir& dir, const std::string& conv, const std::vector<std::string>& paths) {
    json::Ordered args = {{"paths", paths}};
    // Standard error goes to a file because run captures standard output alone, and log lines must
    // not mix with the JSON lines parsed below.
    const auto err = dir.file("stderr.txt");
    // The runner keeps its cache in the per-user cache folder, as the app does.
    const auto r = testing::run(fmt::format("XDG_CACHE_HOME={} VELMORANT_RAWCONV={} {} warm_dng_cache {} 2>{}",
                                            testing::shell_quote(dir.file("xdg-cache")), testing::shell_quote(conv),
                                            testing::bin("velmorant-invoke"), testing::shell_quote(json::dump(args)),
                                            err));
    EXPECT_EQ(r.status, 0) << r.out;
    Invocation out;
    std::size_t at = 0;
    while (at < r.out.size()) {
        auto nl = r.out.find('\n', at);
        const auto line = r.out.substr(at, nl - at);
        // Text after the last newline counts as a line too: nl is then npos, substr stops at the
        // end of the string, and this ends the loop.
        at = nl == std::string::npos ? r.out.size() : nl + 1;
        const auto v = json::Value::parse(line);
        // The output holds one JSON object per line. Those with an "event" key are announcements;
        // any other is the command's answer.
        if (v.contains("event")) {
            EXPECT_EQ(v["event"], "hires_ready");
            out.events.push_back(v["payload"]);
        } else {
            out.answer = line;
        }
    }
    const auto log = testing::read_bytes(err);
    out.log.assign(log.begin(), log.end());
    return out;
}

// Advances by one character after a match, so overlapping matches count as well: "aa" occurs twice
// in "aaa".
std::size_t count(const std::string& hay, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

TEST(WarmDngCache, BatchesCachedPhotosThenAnnouncesEachConversion) {
    TempDir dir;
    const auto conv = fake_converter(dir);
    std::vector<std::string> photo;
    for (const char* name : {"a.dng", "b.dng", "c.DNG", "bad.dng"}) {
        photo.push_back(dir.file(name));
        testing::write_text(photo.back(), name);
    }

    // An uncached photo: no immediate event, one event when it is ready.
    auto first = invoke_warm(dir, conv, {photo[0]});
    EXPECT_EQ(first.answer, R"({"ok":true,"value":null})");
    ASSERT_EQ(first.events.size(), 1u) << first.log;
    ASSERT_EQ(first.events[0]["items"].size(), 1u);
    EXPECT_EQ(first.events[0]["items"][0]["path"], photo[0]);
    const std::string cached_a = first.events[0]["items"][0]["cachePath"];
    EXPECT_TRUE(std::filesystem::is_regular_file(cached_a));
    EXPECT_EQ(count(first.log, "[Cache] hires_ready emitted for: " + photo[0] + "\n"), 1u);

    // Cached, uncached twice, failing, uncached.
    auto second = invoke_warm(dir, conv, {photo[1], photo[0], photo[1], photo[3], photo[2]});
    // One batched event for a, one each for b and c. The repeated b and the failing photo add
    // none.
    ASSERT_EQ(second.events.size(), 3u) << second.log;
    EXPECT_EQ(json::dump(second.events[0]),
              json::dump(json::Value{{"items", {{{"cachePath", cached_a}, {"path", photo[0]}}}}}));
    // The two conversions may finish in either order, so they are compared as a set. The batched
    // event, by contrast, has to be first.
    std::set<std::string> announced;
    for (std::size_t i = 1; i < 3; ++i) {
        ASSERT_EQ(second.events[i]["items"].size(), 1u);
        announced.insert(second.events[i]["items"][0]["path"].get<std::string>());
    }
    EXPECT_EQ(announced, (std::set<std::string>{photo[1], photo[2]}));
    EXPECT_EQ(count(second.log, "[Cache] 1 already warm \u2014 batched hires_ready\n"), 1u);
    EXPECT_EQ(count(second.log, "[Cache] Already warming, skipping: " + photo[1] + "\n"), 1u);
    // b, the failing photo and c each start once; the second b is skipped while the first is still
    // under way.
    EXPECT_EQ(count(second.log, "[Cache] Background decode starting: "), 3u);

    // Everything cached but the failing one: one batched event in request
    // order; the failed photo is tried again and announces nothing.
    auto third = invoke_warm(dir, conv, {photo[2], photo[3], photo[0]});
    ASSERT_EQ(third.events.size(), 1u);
    ASSERT_EQ(third.events[0]["items"].size(), 2u);
    EXPECT_EQ(third.events[0]["items"][0]["path"], photo[2]);
    EXPECT_EQ(third.events[0]["items"][1]["path"], photo[0]);
    EXPECT_EQ(count(third.log, "[Cache] Background decode starting: " + photo[3] + "\n"), 1u);
}

// Files in `root` and below whose names end in `suffix`.
std::vector<std::string> files_ending(const std::string& root, const std::string& suffix) {
    // The suffix comparison is case-sensitive, and directories are left out.
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().string().ends_with(suffix)) out.push_back(e.path().string());
    return out;
}

// A DNG whose raw data was cut off is never announced as a picture: without
// a usable preview nothing is cached and no event goes out; with one, the
// cache holds the preview. The converter is the real one.
TEST(WarmDngCache, CutRawDataIsNotAnnouncedAsAPicture) {
    TempDir dir;
    // The runner keeps its cache under this folder; the only JPEGs are its.
    const auto photos = dir.file("photos"), cache = dir.path().string();
    std::filesystem::create_directories(photos);
    testing::DngSpec lossless;
    lossless.compression = 7;
    testing::DngSpec bare = lossless;
    bare.with_preview = bare.with_thumb = false;
    const std::string bare_cut = photos + "/bare_cut.dng", cut = photos + "/cut.dng", whole = photos + "/whole.dng";
    // The shares of raw data kept are none, half and all. The first file also lacks a preview.
    testing::write_bytes(bare_cut, testing::make_cut_dng(bare, 0.0));
    testing::write_bytes(cut, testing::make_cut_dng(lossless, 0.5));
    testing::write_bytes(whole, testing::make_cut_dng(lossless, 1.0));

    auto warm = [&](const std::string& path) {
        // One photo per run, so events and log lines can be assigned to it without doubt.
        const json::Ordered args = {{"paths", {path}}};
        const auto err = dir.file("stderr.txt");
        const auto r = testing::run(fmt::format(
            "TMPDIR={0} HOME={0} XDG_CACHE_HOME={0}/cache VELMORANT_RAWCONV={1} {2} warm_dng_cache {3} 2>{4}",
            testing::shell_quote(dir.path().string()), testing::shell_quote(testing::bin("velmorant-rawconv")), testing::bin("velmorant-invoke"),
            testing::shell_quote(json::dump(args)), err));
        EXPECT_EQ(r.status, 0) << r.out;
        const auto log = testing::read_bytes(err);
        return std::pair{r.out, std::string(log.begin(), log.end())};
    };

    // No preview: the failure path's lines, then nothing.
    const auto [out, log] = warm(bare_cut);
    // The command still answers ok: a failed conversion in the background is no failure of the
    // command, and just the event is missing.
    EXPECT_EQ(out, "{\"ok\":true,\"value\":null}\n");
    for (const auto& want : {
             "[Cache] Background decode starting: " + bare_cut + "\n",
             "[sips] Failed (exit status: 1): velmorant-rawconv: " + bare_cut + ": raw data truncated: strip 1 of 1",
             "[DNG] sips failed: Decode: sips exited with: exit status: 1 \u2014 velmorant-rawconv: " + bare_cut +
                 ": raw data truncated: ",
             std::string("[DNG] LibRaw failed: Decode: raw data truncated: strip 1 of 1 ends at byte "),
             std::string(" \u2014 using 960px fallback\n"),
         })
        EXPECT_NE(log.find(want), std::string::npos) << want << "\n" << log;
    EXPECT_EQ(log.find("hires_ready"), std::string::npos) << log;
    EXPECT_EQ(log.find("Cache written"), std::string::npos) << log;
    // Neither an unfinished .part file nor a JPEG may remain, or a later run could take the photo
    // for cached.
    EXPECT_TRUE(files_ending(cache, ".part").empty());
    EXPECT_TRUE(files_ending(cache, ".jpg").empty());

    // With the embedded preview: the cache holds it, and it is announced.
    const auto [out2, log2] = warm(cut);
    ASSERT_NE(out2.find("\"event\":\"hires_ready\""), std::string::npos) << log2;
    const auto cached = files_ending(cache, ".jpg");
    ASSERT_EQ(cached.size(), 1u) << log2;
    // 80x60 is the size of the preview; a developed picture would be 96x64.
    EXPECT_EQ(dng::get_jpeg_dimensions(testing::read_bytes(cached[0])), (dng::Dimensions{80, 60}));

    // The complete file develops at full size.
    const auto [out3, log3] = warm(whole);
    ASSERT_NE(out3.find("\"event\":\"hires_ready\""), std::string::npos) << log3;
    const auto now = files_ending(cache, ".jpg");
    // The cache still holds the preview of the cut photo, so the new picture makes two.
    ASSERT_EQ(now.size(), 2u);
    // A directory walk has no fixed order, so the new file is found by excluding the one already
    // known.
    const auto developed = now[0] == cached[0] ? now[1] : now[0];
    EXPECT_EQ(dng::get_jpeg_dimensions(testing::read_bytes(developed)), (dng::Dimensions{96, 64}));
    EXPECT_NE(log3.find("[sips] Decoded "), std::string::npos) << log3;
}

// The headless runner fixes its cache folder as the app does: the per-user
// cache folder, so both share one cache; the private fallback in the temporary
// folder only when no per-user folder resolves. The real converter develops a
// real DNG there.
TEST(WarmDngCache, RunnerFillsTheAppsCacheFolder) {
    const struct {
        const char* what;
        bool cache_home;
    } cases[] = {{"per-user cache folder", true}, {"nothing resolves", false}};
    for (const auto& c : cases) {
        TempDir dir;
        const auto tmp = std::filesystem::path(dir.file("tmp"));
        std::filesystem::create_directory(tmp);
        const auto dng = dir.file("DJI_0007.DNG");
        testing::write_bytes(dng, testing::make_dng({}));
        const auto user_cache = std::filesystem::path(dir.file("xdg-cache"));
        // The folder name ends in the effective user id, which keeps users of one temporary folder
        // apart.
        const auto fallback = tmp / ("velmorant_cache-" + std::to_string(::geteuid()));
        // Inherited variables are removed first, so the developer's own cache or converter setting
        // cannot leak in. XDG_CACHE_HOME is then set again in the first case only; in the second,
        // with HOME gone too, no per-user folder can be found.
        const auto r = testing::run(fmt::format(
            "env -u HOME -u XDG_CACHE_HOME -u VELMORANT_RAWCONV TMPDIR={} {} {} warm_dng_cache {} 2>/dev/null",
            testing::shell_quote(tmp.string()),
            c.cache_home ? "XDG_CACHE_HOME=" + testing::shell_quote(user_cache.string()) : std::string(),
            testing::bin("velmorant-invoke"), testing::shell_quote(json::dump(json::Ordered{{"paths", std::vector<std::string>{dng}}}))));
        ASSERT_EQ(r.status, 0) << c.what << "\n" << r.out;
        // The first output line has to be the event, and the answer follows it.
        const auto event = json::Value::parse(r.out.substr(0, r.out.find('\n')));
        ASSERT_EQ(event.value("event", ""), "hires_ready") << c.what << "\n" << r.out;
        const auto cached = std::filesystem::path(event["payload"]["items"][0]["cachePath"].get<std::string>());
        const auto want = c.cache_home ? user_cache / std::string(shell::app_identifier()) / "dng-cache" : fallback;
        EXPECT_EQ(cached.parent_path(), want) << c.what;
        const auto jpeg = testing::read_bytes(cached.string());
        // FF D8 opens a JPEG file. The size is tested first so that an empty file fails the check
        // without being indexed.
        EXPECT_TRUE(jpeg.size() > 2 && jpeg[0] == 0xFF && jpeg[1] == 0xD8) << c.what;
        // The fallback folder must exist in the second case and must not even be created in the
        // first.
        EXPECT_EQ(std::filesystem::exists(fallback), !c.cache_home) << c.what;
    }
}

TEST(WarmDngCache, AnswersAtOnceAndBoundsConcurrentConversions) {
    TempDir dir;
    // Each conversion sleeps half a second, long enough for the time limits below to tell the
    // cases apart.
    testing::ScopedEnv env("VELMORANT_RAWCONV", fake_converter(dir, 0.5));
    std::vector<std::string> paths;
    for (int i = 0; i < 5; ++i) {
        paths.push_back(dir.file(fmt::format("p{}.dng", i)));
        testing::write_text(paths.back(), paths.back());
    }
    // Events arrive from background work, so the list is guarded while conversions are running.
    std::mutex mu;
    std::vector<std::string> ready;
    auto window = std::make_shared<shell::HeadlessWindow>("main", [&](std::string_view, const json::Ordered& p) {
        std::lock_guard lk(mu);
        ready.push_back(p["items"][0]["path"]);
    });
    shell::HeadlessApp app;
    ::testing::internal::CaptureStderr();
    const auto t0 = std::chrono::steady_clock::now();
    warm_dng_cache(paths, window, app.runtime());
    // 400 ms is less than a single conversion takes, so a call that waited for even one photo
    // would fail.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(400));
    // Photos still waiting for a free slot count as warming too, not just the two being converted.
    for (const auto& p : paths) EXPECT_TRUE(is_warming(p));
    // Five conversions of 0.5 s, two at a time: three rounds.
    ASSERT_TRUE(app.runtime().wait_idle(std::chrono::seconds(30)));
    const auto took = std::chrono::steady_clock::now() - t0;
    ::testing::internal::GetCapturedStderr();
    // Three conversions at a time would need two rounds, about 1.0 s, and all five at once about
    // 0.5 s. Both stay under the limit and fail.
    EXPECT_GE(took, std::chrono::milliseconds(1500));
    EXPECT_EQ(ready.size(), 5u);
    // The marks have to be cleared after the work, or a later request for the same photo would be
    // skipped as already warming.
    for (const auto& p : paths) EXPECT_FALSE(is_warming(p));
}

}  // namespace
}  // namespace vel::imaging
