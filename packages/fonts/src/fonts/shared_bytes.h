// Immutable bytes shared between threads without copying. Identity matters:
// two SharedBytes are the same object only when they view the same storage,
// never merely because their contents are equal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vel::fonts {

class SharedBytes {
public:
    SharedBytes() = default;
    explicit SharedBytes(std::vector<std::uint8_t> bytes)
        : owner_(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))),
          view_(owner_->data(), owner_->size()) {}

    // Bytes that live as long as the program (data compiled into the executable).
    static SharedBytes from_static(std::span<const std::uint8_t> bytes) {
        SharedBytes s;
        s.view_ = bytes;
        return s;
    }

    std::span<const std::uint8_t> span() const { return view_; }
    const std::uint8_t* data() const { return view_.data(); }
    std::size_t size() const { return view_.size(); }
    bool empty() const { return view_.empty(); }

    // Same storage. Owned storage stays alive while any copy exists, so two
    // live objects can only share a data pointer by sharing the storage.
    bool same_object(const SharedBytes& other) const {
        return view_.data() == other.view_.data() && view_.size() == other.view_.size();
    }

private:
    std::shared_ptr<const std::vector<std::uint8_t>> owner_;
    std::span<const std::uint8_t> view_;
};

}  // namespace vel::fonts
