// Helpers for the JPEG metadata tests: temp folders, running ExifTool and the
// fixture generator, and small JPEGs encoded with libjpeg.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace vel::testing {

using Bytes = std::vector<std::uint8_t>;

struct CommandOutput {
    int status = -1;
    std::string out;
};

// Runs a shell command, capturing stdout (stderr is dropped).
CommandOutput run_command(const std::string& command);
// Same, failing the current test when the command exits non-zero.
std::string run_ok(const std::string& command);
std::string quote(const std::filesystem::path& p);

using TempDir = vel::test::TempDir;

Bytes read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const Bytes& b);
Bytes to_bytes(const std::string& s);
std::string to_string(const Bytes& b);

struct JpegOptions {
    int width = 16;
    int height = 16;
    bool progressive = false;
    int restart_rows = 0;
};
// A smooth RGB gradient encoded by libjpeg.
Bytes make_jpeg(const JpegOptions& o = {});

// The application's own encoder on a small gradient (APP0, SOF0, DQT, DQT,
// DHT x4, SOS).
Bytes encode_output(int width, int height);

// Runs the committed fixture generator into `dir`.
void generate_fixtures(const std::filesystem::path& dir);

// ExifTool's binary dump of one tag ("" when absent).
std::string exiftool_binary(const std::filesystem::path& file, const std::string& tag);

// A test suite over the generated fixtures, written once per suite into a fresh folder.
class FixtureSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        generate_fixtures(dir_->path());
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::filesystem::path at(const std::string& name) { return dir_->path() / name; }
    static inline TempDir* dir_ = nullptr;
};

}  // namespace vel::testing
