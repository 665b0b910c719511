#include "shell/headless.h"

namespace vel::shell {

Result<void> HeadlessApp::allow_directory(const std::filesystem::path& dir, bool recursive) {
    std::lock_guard lk(mu_);
    grants_.emplace_back(dir, recursive);
    return {};
}

std::vector<std::pair<std::filesystem::path, bool>> HeadlessApp::grants() const {
    std::lock_guard lk(mu_);
    return grants_;
}

Result<void> HeadlessWindow::emit(std::string_view event, const json::Ordered& payload) {
    // One event at a time, so lines written by the sink never interleave.
    std::lock_guard lk(mu_);
    if (sink_) sink_(event, payload);
    return {};
}

}  // namespace vel::shell
