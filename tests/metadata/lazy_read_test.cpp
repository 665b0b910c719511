// read_exif reads a file lazily: the structure through positioned reads, the
// XMP text through one streamed pass that finds where keys can match, then
// windows around those places. Every answer must equal the one from the whole
// file in memory; these tests hold the lazy path to that.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "geometry/metadata/file_bytes.h"
#include "geometry/metadata/read_exif.h"
#include "geometry/metadata/xmp_search.h"
#include "json/document.h"

namespace {

namespace md = vel::metadata;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct TempDir {
    fs::path dir;
    TempDir() {
        char tmpl[] = "/tmp/velmorant-lazy-read-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(dir); }
    std::string write(const std::string& name, const Bytes& data) const {
        const auto path = (dir / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        return path;
    }
};

Bytes file_of(const std::string& path) {
    auto f = md::read_file_bytes(path);
    EXPECT_TRUE(f) << path;
    return f ? Bytes(f->bytes().begin(), f->bytes().end()) : Bytes{};
}

// The record and the diagnostics from the lazy read of a file, and from the
// whole file in memory.
struct Both {
    std::string lazy, whole, lazy_err, whole_err;
};

Both read_both(const std::string& path) {
    Both b;
    auto dump = [](const std::optional<md::ExifData>& d) {
        return d ? vel::json::dump(md::to_json(*d)) : std::string("null");
    };
    ::testing::internal::CaptureStderr();
    b.lazy = dump(md::read_exif(path));
    b.lazy_err = ::testing::internal::GetCapturedStderr();
    const Bytes whole = file_of(path);
    ::testing::internal::CaptureStderr();
    b.whole = dump(md::read_exif_bytes(whole, path, whole.size()));
    b.whole_err = ::testing::internal::GetCapturedStderr();
    return b;
}

std::vector<std::string_view> searched_keys() {
    return {"drone-dji:GimbalYawDegree", "crs:HasCrop", "crs:CropLeft", "crs:Crop"};
}

struct Window {
    std::size_t lo, hi;
};

std::vector<Window> windows_around(const std::vector<std::uint64_t>& colons, std::size_t size,
                                   std::size_t front, std::size_t back) {
    std::vector<Window> out;
    for (auto c : colons) {
        // A window holds its colon: hi is past it.
        const Window w{c > front ? std::size_t(c) - front : 0, std::min(size, std::size_t(c) + 1 + back)};
        if (!out.empty() && w.lo <= out.back().hi) out.back().hi = std::max(out.back().hi, w.hi);
        else out.push_back(w);
    }
    return out;
}

TEST(XmpSearch, WindowsAgreeWithTheWholeTextWhenComplete) {
    // Random texts of XMP-like tokens, searched whole and in windows around
    // the key colons with small random margins: a window search that calls
    // itself complete must give exactly the captures (same bytes, same
    // place) of the whole search; the small margins make many of them
    // incomplete, which is the case the reader answers by growing them.
    const auto keys = searched_keys();
    const std::vector<std::string> tokens = {
        "<", ">", "</", "=\"", "\"", "drone-dji", "crs", ":", "_1_", "_12_", "_", "7", "GimbalYawDegree",
        "HasCrop", "CropLeft", "Crop", " ", "1.5", "-90", "x", "\n", "<drone-dji:GimbalYawDegree>",
        "</crs:CropLeft>", "crs:HasCrop=\"", "<crs:Crop", "</crs_7_:Crop", "zzzzzzzzzzzz"};
    const md::XmpKeyScan scan(keys);
    ASSERT_TRUE(scan.usable());
    std::mt19937 rng(515);
    std::uniform_int_distribution<std::size_t> pick(0, tokens.size() - 1), len(0, 60), front(0, 16), back(0, 120);
    int complete = 0, incomplete = 0, found = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        for (std::size_t n = len(rng), i = 0; i < n; ++i) text += tokens[pick(rng)];
        const md::XmpSearch whole(text, keys);
        std::vector<std::uint64_t> colons;
        scan.scan(text, text.size(), 0, colons);
        std::optional<md::XmpSearch> merged;
        bool all_complete = true;
        for (const auto& w : windows_around(colons, text.size(), front(rng), back(rng))) {
            md::XmpSearch s(std::string_view(text).substr(w.lo, w.hi - w.lo), keys, w.lo > 0,
                            w.hi < text.size());
            if (!s.complete()) {
                all_complete = false;
                break;
            }
            if (merged) merged->fill_missing_from(s);
            else merged = std::move(s);
        }
        if (!all_complete) {
            ++incomplete;
            continue;
        }
        ++complete;
        if (!merged) merged.emplace(std::string_view(), keys);
        auto where = [&](const std::optional<std::string_view>& v) -> std::ptrdiff_t {
            return v ? v->data() - text.data() : -1;
        };
        for (auto key : keys) {
            const auto& want = whole.captures(key);
            const auto& got = merged->captures(key);
            ASSERT_EQ(got.attribute, want.attribute) << key << " in " << text;
            ASSERT_EQ(got.element, want.element) << key << " in " << text;
            ASSERT_EQ(where(got.attribute), where(want.attribute)) << key << " in " << text;
            ASSERT_EQ(where(got.element), where(want.element)) << key << " in " << text;
            found += want.attribute.has_value() + want.element.has_value();
        }
    }
    EXPECT_GT(complete, 1000);
    EXPECT_GT(incomplete, 200);
    EXPECT_GT(found, 500);
}

TEST(LazyFile, StreamedPiecesFindTheSameColonsAsOnePass) {
    // Keys placed across every kind of piece boundary, small pieces included.
    const auto keys = searched_keys();
    const md::XmpKeyScan scan(keys);
    std::string text;
    std::mt19937 rng(7);
    for (int i = 0; i < 300; ++i) {
        text += std::string(rng() % 40, 'a' + char(rng() % 26));
        text += i % 3 ? "<drone-dji:GimbalYawDegree>1</drone-dji:GimbalYawDegree>" : "crs:HasCrop=\"True\"";
        if (i % 7 == 0) text += ":Crop";  // ends a piece now and then
    }
    text += "x:GimbalYawDegre";  // cut short at the end of the file: no colon counts
    TempDir tmp;
    const auto path = tmp.write("text.xmp", Bytes(text.begin(), text.end()));
    std::vector<std::uint64_t> want;
    scan.scan(text, text.size(), 0, want);
    ASSERT_GT(want.size(), 300u);
    auto file = md::LazyFile::open(path);
    ASSERT_TRUE(file);
    for (std::size_t chunk : {1, 2, 3, 5, 16, 17, 64, 1000, 1 << 20}) {
        std::vector<std::uint64_t> got;
        std::string seen;
        ASSERT_TRUE(file->stream(
            scan.lookahead(),
            [&](std::span<const std::uint8_t> piece, std::uint64_t base, std::size_t limit) {
                EXPECT_EQ(base, seen.size());
                seen.append(reinterpret_cast<const char*>(piece.data()), limit);
                scan.scan({reinterpret_cast<const char*>(piece.data()), piece.size()}, limit, base, got);
            },
            chunk));
        EXPECT_EQ(seen, text) << chunk;
        EXPECT_EQ(got, want) << chunk;
    }
}

TEST(LazyFile, ReadsWhatIsAskedAndReportsAFileThatShrank) {
    Bytes data(300000);
    std::mt19937 rng(3);
    for (auto& b : data) b = std::uint8_t(rng());
    TempDir tmp;
    const auto path = tmp.write("data.bin", data);
    auto file = md::LazyFile::open(path);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->size(), data.size());
    file->ensure_range(70000, 5);
    file->ensure(file->bytes().data() + 299990, 100);  // clipped at the end
    EXPECT_TRUE(std::equal(data.begin() + 70000, data.begin() + 70005, file->bytes().begin() + 70000));
    EXPECT_TRUE(std::equal(data.end() - 10, data.end(), file->bytes().end() - 10));
    EXPECT_FALSE(file->failed());
    ASSERT_EQ(::truncate(path.c_str(), 100000), 0);
    file->ensure_range(200000, 1);
    EXPECT_TRUE(file->failed());
    EXPECT_FALSE(md::LazyFile::open((tmp.dir / "missing").string()));
    EXPECT_FALSE(md::LazyFile::open(tmp.dir.string()));  // not a regular file
}

TEST(ReadExif, LazyReadEqualsTheWholeFileRead) {
    // Every fixture as generated, then grown past the size where the XMP
    // windows are used: filler behind the picture, XMP keys again far behind
    // (a second window whose values only count where the first lacks them),
    // a key cut at a window's edge, and damaged copies.
    TempDir tmp;
    std::vector<std::string> paths;
    for (const auto& entry : fs::directory_iterator(METADATA_FIXTURES))
        if (entry.path().extension() != ".json") paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    ASSERT_GT(paths.size(), 20u);
    std::mt19937 rng(11);
    const std::string far_xmp =
        "<x drone-dji:RelativeAltitude=\"+12.50\" drone-dji:GimbalYawDegree=\"99\" "
        "crs:HasCrop=\"True\" xmp:Rating=\"4\"/><drone-dji:FlightRollDegree> 3 </drone-dji:FlightRollDegree>";
    int grown = 0;
    for (const auto& path : paths) {
        const Both plain = read_both(path);
        EXPECT_EQ(plain.lazy, plain.whole) << path;
        EXPECT_EQ(plain.lazy_err, plain.whole_err) << path;
        const Bytes base = file_of(path);
        if (base.empty()) continue;
        const std::string name = fs::path(path).filename().string();
        for (int variant = 0; variant < 4; ++variant) {
            Bytes big = base;
            Bytes filler(400000 + rng() % 100000);
            for (auto& b : filler) b = std::uint8_t(rng());
            big.insert(big.end(), filler.begin(), filler.end());
            if (variant >= 1) big.insert(big.end() - 150000, far_xmp.begin(), far_xmp.end());
            if (variant == 2) {
                // Digits up to a window's front edge, then a key.
                const std::string digits = "drone-dji_" + std::string(70000, '7') + "_:FlightYawDegree=\"5\"";
                big.insert(big.end() - 40000, digits.begin(), digits.end());
            }
            if (variant == 3)
                for (int i = 0; i < 6; ++i) big[rng() % base.size()] = std::uint8_t(rng());
            const auto grown_path = tmp.write(std::to_string(variant) + "-" + name, big);
            const Both b = read_both(grown_path);
            EXPECT_EQ(b.lazy, b.whole) << name << " variant " << variant;
            EXPECT_EQ(b.lazy_err, b.whole_err) << name << " variant " << variant;
            ++grown;
        }
    }
    EXPECT_GT(grown, 80);
}

}  // namespace
