// Result<T>: a value or one plain English message. Commands and readers return
// it instead of throwing; the message is what the caller shows or wraps.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace vel {

struct Error {
    std::string message;
};

inline Error err(std::string message) { return Error{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error e) : v_(std::in_place_index<1>, std::move(e)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const std::string& error() const { return std::get<1>(v_).message; }
    Error take_error() && { return std::get<1>(std::move(v_)); }

private:
    std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error e) : error_(std::move(e.message)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return error_; }
    Error take_error() && { return Error{std::move(error_)}; }

private:
    std::string error_;
    bool failed_ = false;
};

}  // namespace vel

// Propagates the error of a Result expression; evaluates to nothing.
#define VEL_CHECK(expr)                                                \
    do {                                                               \
        auto&& vel_check_r_ = (expr);                                  \
        if (!vel_check_r_.ok()) return std::move(vel_check_r_).take_error(); \
    } while (0)

#define VEL_CONCAT_INNER_(a, b) a##b
#define VEL_CONCAT_(a, b) VEL_CONCAT_INNER_(a, b)
// VEL_TRY(auto x, expr): binds the value of a Result or returns its error.
#define VEL_TRY(decl, expr) VEL_TRY_IMPL_(VEL_CONCAT_(vel_try_r_, __LINE__), decl, expr)
#define VEL_TRY_IMPL_(tmp, decl, expr)                     \
    auto tmp = (expr);                                     \
    if (!tmp.ok()) return std::move(tmp).take_error();     \
    decl = std::move(tmp).value()
