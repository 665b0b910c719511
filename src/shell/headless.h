// The shell without a window: per-user folders from XDG, grants recorded in
// memory, events handed to a callback. Used by velmorant-invoke and the tests.
#pragma once

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "shell/app.h"

namespace vel::shell {

class HeadlessApp : public AppHandle {
public:
    Result<std::filesystem::path> app_data_dir() const override { return xdg_data_dir(); }
    Result<std::filesystem::path> app_cache_dir() const override { return xdg_cache_dir(); }
    Result<void> allow_directory(const std::filesystem::path& dir, bool recursive) override;
    Runtime& runtime() override { return runtime_; }

    // The grants made so far, in order.
    std::vector<std::pair<std::filesystem::path, bool>> grants() const;

private:
    mutable std::mutex mu_;
    std::vector<std::pair<std::filesystem::path, bool>> grants_;
    Runtime runtime_;
};

using EventSink = std::function<void(std::string_view event, const json::Ordered& payload)>;

class HeadlessWindow : public Window {
public:
    HeadlessWindow(std::string label, EventSink sink) : label_(std::move(label)), sink_(std::move(sink)) {}
    std::string label() const override { return label_; }
    Result<void> emit(std::string_view event, const json::Ordered& payload) override;

private:
    std::string label_;
    std::mutex mu_;
    EventSink sink_;
};

}  // namespace vel::shell
