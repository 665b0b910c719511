// Linked into a test program, keeps the process's cache folder in a private
// temporary folder of its own, never the developer's.
#include <gtest/gtest.h>

#include <memory>

#include "shell/cache_dir.h"
#include "support/temp_dir.h"

namespace {

class CacheFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        dir_ = std::make_unique<vel::test::TempDir>();
        vel::shell::set_cache_dir_once(dir_->path() / "dng-cache");
    }
    void TearDown() override { dir_.reset(); }

private:
    std::unique_ptr<vel::test::TempDir> dir_;
};

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new CacheFolderEnvironment);

}  // namespace
