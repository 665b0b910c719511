// The compositing tests keep their cache folder in a private temporary folder.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "shell/cache_dir.h"

namespace {

class CacheFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        dir_ = std::make_unique<vel::testing::TempDir>();
        vel::shell::set_cache_dir_once(dir_->path() / "cache");
    }
    void TearDown() override { dir_.reset(); }

private:
    std::unique_ptr<vel::testing::TempDir> dir_;
};

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new CacheFolderEnvironment);

}  // namespace
