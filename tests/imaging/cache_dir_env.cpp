// Every imaging test process keeps its cache folder in a private temporary
// folder of its own.
#include <gtest/gtest.h>

#include "shell/cache_dir.h"
#include "support.h"

namespace {

class CacheFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        dir_ = std::make_unique<vel::testing::TempDir>();
        vel::shell::set_cache_dir_once(dir_->path() / "dng-cache");
    }
    void TearDown() override { dir_.reset(); }

private:
    std::unique_ptr<vel::testing::TempDir> dir_;
};

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new CacheFolderEnvironment);

}  // namespace
