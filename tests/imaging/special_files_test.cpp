// A FIFO (or any other special file) under a photo's name: opening one for
// reading waits for a writer, so every reader of outside files must refuse it
// before reading.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>

#include <gtest/gtest.h>

#include "codec/decode.h"
#include "codec/encode.h"
#include "geometry/metadata/file_bytes.h"
#include "geometry/metadata/read_exif.h"
#include "imaging/composite_edit.h"
#include "imaging/edit_proxy.h"
#include "imaging/image_reading.h"
#include "imaging/raw_convert.h"
#include "io/read_capped_file.h"
#include "support.h"

namespace vel::imaging {
namespace {

using testing::TempDir;

// Runs `read` and answers what it said; a reader that blocks is freed by a
// writer that comes and goes after a while, and the case fails.
std::string answer_without_blocking(const std::string& fifo, const std::function<std::string()>& read) {
    // The reader needs its own thread, since a blocked open cannot be timed out from within. The
    // future's destructor would wait for that thread as well, so simply returning after the
    // timeout would hang the test.
    auto pending = std::async(std::launch::async, read);
    if (pending.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return pending.get();
    // Opening the write end wakes a reader stuck in open, and closing it gives that reader end of
    // file. O_NONBLOCK keeps this call from blocking when nobody is reading: it then fails and fd
    // is negative.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    pending.wait();
    return "blocked";
}

// Both overloads turn an answer into a short word, so readers with different return types fit one
// table. A Result keeps its error text; an optional has none and becomes "null".
std::string text(const Result<std::string>& r) { return r ? "ok" : r.error(); }
std::string text(const std::optional<std::string>& r) { return r ? "data" : "null"; }

TEST(SpecialFiles, EveryReaderRefusesAFifoAtOnce) {
    TempDir dir;
    const std::string jpg = dir.file("photo.jpg"), dng = dir.file("photo.dng");
    ASSERT_EQ(::mkfifo(jpg.c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(dng.c_str(), 0644), 0);
    const std::string real = dir.file("real.jpg");
    // A valid 32x24 JPEG for the inputs that are not under test, so the FIFO is the only thing a
    // composite can stumble over.
    testing::write_bytes(real, codec::encode_jpeg(std::vector<std::uint8_t>(32 * 24 * 3, 90), 32, 24, 90).value());
    const std::string not_regular = io::kNotRegularText;

    struct Case {
        const char* name;
        std::string fifo;
        std::function<std::string()> read;
        std::string want;
    };
    // Functions that answer an optional can say no more than "null"; the others must pass on the
    // shared not-regular text, some behind a prefix naming the step. The DNG proxy reports its own
    // decode failure instead.
    const Case cases[] = {
        {"read_regular_file", jpg, [&] { auto r = io::read_regular_file(jpg, 1 << 20); return r ? "ok" : r.error(); },
         not_regular},
        {"decode_file", jpg, [&] { auto r = codec::decode_file(jpg); return r ? "ok" : r.error(); }, not_regular},
        {"read_file_bytes", jpg, [&] { return metadata::read_file_bytes(jpg) ? "data" : "null"; }, "null"},
        {"LazyFile", jpg, [&] { return metadata::LazyFile::open(jpg) ? "data" : "null"; }, "null"},
        {"read_exif", jpg, [&] { return metadata::read_exif(jpg) ? "data" : "null"; }, "null"},
        {"read_image_base64", jpg, [&] { return text(read_image_base64(jpg)); }, "null"},
        {"read_image_base64 dng", dng, [&] { return text(read_image_base64(dng)); }, "null"},
        {"read_thumbnail_base64", jpg, [&] { return text(read_thumbnail_base64(jpg)); }, "null"},
        {"dng_to_temp_jpeg", dng, [&] { return text(dng_to_temp_jpeg(dng)); }, "null"},
        {"build_edit_proxy", jpg, [&] { return text(build_edit_proxy({jpg, 256})); }, "open failed: " + not_regular},
        {"build_edit_proxy dng", dng, [&] { return text(build_edit_proxy({dng, 256})); }, "DNG decode failed"},
        {"composite_edit edit file", jpg,
         [&] {
             CompositeEditParams p;
             p.original_path = real;
             // The original is a real photo and the edit is the FIFO, so the refusal has to come
             // from reading the edit.
             p.edit_jpeg_path = jpg;
             p.output_path = dir.file("out.jpg");
             auto r = composite_edit(p);
             return r ? std::string("ok") : r.error();
         },
         "recovery read failed: " + not_regular},
        {"composite_edit output", jpg,
         [&] {
             CompositeEditParams p;
             p.original_path = real;
             p.edit_jpeg_path = real;
             // Both inputs are readable here, so the work reaches the output step and the refusal
             // concerns writing.
             p.output_path = jpg;
             auto r = composite_edit(p);
             return r ? std::string("ok") : r.error();
         },
         "write failed: " + not_regular},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        // The FIFO passed along must be the one the reader opens, or a blocked reader could not be
        // released.
        const std::string got = answer_without_blocking(c.fifo, c.read);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(got, c.want) << c.name;
    }
    // Saving through a rename would have swapped the FIFO for a regular file.
    EXPECT_TRUE(std::filesystem::is_fifo(jpg));  // never replaced either
}

}  // namespace
}  // namespace vel::imaging
