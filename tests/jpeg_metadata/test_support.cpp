/*
 * Runs outside tools and libjpeg so that the tests can compare results with independent readers.
 * External programs go through run_command, whose shell string the callers assemble with quote for
 * paths. Failures in run_ok and encode_output are recorded as non-fatal expectations, so a test
 * carries on with whatever output there was.
 */
#include "test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include "codec/encode.h"

namespace vel::testing {

namespace fs = std::filesystem;

// Status stays -1 when the pipe can't be opened or the shell doesn't exit normally, so it can't be
// mistaken for an exit code of 0 to 255.
CommandOutput run_command(const std::string& command) {
    CommandOutput r;
    FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) return r;
    char buf[65536];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::string run_ok(const std::string& command) {
    auto r = run_command(command);
    EXPECT_EQ(r.status, 0) << command;
    return r.out;
}

// A single quote can't be escaped inside single quotes, so the string is closed, an escaped quote
// added and the string reopened: a'b becomes 'a'\''b'.
std::string quote(const fs::path& p) {
    std::string s = "'";
    for (char c : p.string()) {
        if (c == '\'') s += "'\\''";
        else s += c;
    }
    return s + "'";
}

Bytes read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

Bytes to_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string to_string(const Bytes& b) { return std::string(b.begin(), b.end()); }

Bytes make_jpeg(const JpegOptions& o) {
    jpeg_compress_struct c{};
    jpeg_error_mgr e{};
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows this buffer; it outlives the compressor and is freed here after
    // the copy.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = static_cast<JDIMENSION>(o.width);
    c.image_height = static_cast<JDIMENSION>(o.height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space and reset the scan and restart settings, so they come
    // after the former and before the latter.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    if (o.progressive) jpeg_simple_progression(&c);
    c.restart_in_rows = o.restart_rows;
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(o.width) * 3);
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < o.width; ++x) {
            // The divisor is at least 1, so a one-pixel width or height doesn't divide by zero.
            row[x * 3] = static_cast<unsigned char>(x * 255 / std::max(1, o.width - 1));
            row[x * 3 + 1] = static_cast<unsigned char>(c.next_scanline * 255 / std::max(1, o.height - 1));
            row[x * 3 + 2] = static_cast<unsigned char>((x + c.next_scanline) & 0xFF);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes out(mem, mem + size);
    free(mem);
    return out;
}

Bytes encode_output(int w, int h) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 13 / 7);
    auto jpeg = codec::encode_jpeg(rgb, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 90);
    EXPECT_TRUE(jpeg.ok());
    return jpeg.ok() ? *jpeg : Bytes{};
}

void generate_fixtures(const fs::path& dir) {
    run_ok(quote(VEL_PYTHON) + " " + quote(fs::path(VELMORANT_TEST_DATA) / "make_fixtures.py") + " " + quote(dir));
}

std::string exiftool_binary(const fs::path& file, const std::string& tag) {
    // The exit status is ignored, because an absent tag is a valid answer for callers.
    return run_command("exiftool -b -" + tag + " " + quote(file)).out;
}

}  // namespace vel::testing
