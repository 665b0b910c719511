// Table-driven reading of JSON values into plain records.
//
// Every record that crosses the command boundary is read by one set of rules:
// an object by key (members visited in byte order of their keys, unknown keys
// skipped unless the record is strict) or an array by position (fields in
// declaration order). Absent keys are settled after all members, in declaration
// order: defaults applied, optionals left empty, the first missing required key
// reported. Texts are those of the JSON reader ("invalid type: null, expected a
// string", "missing field `mode`", "invalid length 8, expected struct X with 10
// elements", ...).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/result.h"
#include "json/document.h"

namespace vel::json {

// A value and the document it came from (for repeated-key checks; may be null
// for values built in code).
struct Node {
    const Value* value;
    const Document* doc = nullptr;

    const Value& operator*() const { return *value; }
    const Value* operator->() const { return value; }
};

inline Node node_of(const Document& d) { return Node{&d.root(), &d}; }

// ---- error texts -----------------------------------------------------------

Error invalid_type(const Value& got, std::string_view expected);
Error invalid_value(const Value& got, std::string_view expected);
Error invalid_length(size_t len, std::string_view expected);
Error missing_field(std::string_view key);
Error duplicate_field(std::string_view key);
Error unknown_field(std::string_view key, const std::vector<std::string_view>& expected);

// ---- value readers -----------------------------------------------------------

template <class T, class = void>
struct Reader;  // static Result<T> read(Node); static std::string expected();

template <class T>
Result<T> read_value(Node n) {
    return Reader<T>::read(n);
}

template <>
struct Reader<bool> {
    static Result<bool> read(Node n) {
        if (!n->is_boolean()) return invalid_type(*n, "a boolean");
        return n->get<bool>();
    }
};

template <>
struct Reader<std::string> {
    static Result<std::string> read(Node n) {
        if (!n->is_string()) return invalid_type(*n, "a string");
        return n->get<std::string>();
    }
};

template <class F>
struct Reader<F, std::enable_if_t<std::is_floating_point_v<F>>> {
    static Result<F> read(Node n) {
        if (n->is_number_unsigned()) return static_cast<F>(n->template get<uint64_t>());
        if (n->is_number_integer()) return static_cast<F>(n->template get<int64_t>());
        if (n->is_number_float()) return static_cast<F>(n->template get<double>());
        return invalid_type(*n, std::is_same_v<F, float> ? "f32" : "f64");
    }
};

template <class I>
constexpr std::string_view integer_name() {
    if constexpr (std::is_same_v<I, uint8_t>) return "u8";
    else if constexpr (std::is_same_v<I, uint16_t>) return "u16";
    else if constexpr (std::is_same_v<I, uint32_t>) return "u32";
    else if constexpr (std::is_same_v<I, uint64_t>) return "u64";
    else if constexpr (std::is_same_v<I, int8_t>) return "i8";
    else if constexpr (std::is_same_v<I, int16_t>) return "i16";
    else if constexpr (std::is_same_v<I, int32_t>) return "i32";
    else return "i64";
}

template <class I>
struct Reader<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> {
    static Result<I> read(Node n) {
        constexpr auto name = integer_name<I>();
        if (n->is_number_unsigned()) {
            uint64_t u = n->template get<uint64_t>();
            if (u > static_cast<uint64_t>(std::numeric_limits<I>::max())) return invalid_value(*n, name);
            return static_cast<I>(u);
        }
        if (n->is_number_integer()) {
            int64_t s = n->template get<int64_t>();
            if constexpr (std::is_unsigned_v<I>) {
                if (s < 0) return invalid_value(*n, name);
                if (static_cast<uint64_t>(s) > static_cast<uint64_t>(std::numeric_limits<I>::max()))
                    return invalid_value(*n, name);
            } else {
                if (s < static_cast<int64_t>(std::numeric_limits<I>::min()) ||
                    s > static_cast<int64_t>(std::numeric_limits<I>::max()))
                    return invalid_value(*n, name);
            }
            return static_cast<I>(s);
        }
        return invalid_type(*n, name);
    }
};

// null gives nothing; anything else is read as the inner type.
template <class T>
struct Reader<std::optional<T>> {
    static Result<std::optional<T>> read(Node n) {
        if (n->is_null()) return std::optional<T>{};
        auto r = Reader<T>::read(n);
        if (!r) return std::move(r).take_error();
        return std::optional<T>(std::move(r).value());
    }
};

template <class T>
struct Reader<std::vector<T>> {
    static Result<std::vector<T>> read(Node n) {
        if (!n->is_array()) return invalid_type(*n, "a sequence");
        std::vector<T> out;
        out.reserve(n->size());
        for (const auto& e : *n) {
            auto r = Reader<T>::read(Node{&e, n.doc});
            if (!r) return std::move(r).take_error();
            out.push_back(std::move(r).value());
        }
        return out;
    }
};

template <class T, size_t N>
struct Reader<std::array<T, N>> {
    static Result<std::array<T, N>> read(Node n) {
        static const std::string expected = "an array of length " + std::to_string(N);
        if (!n->is_array()) return invalid_type(*n, expected);
        std::array<T, N> out{};
        size_t i = 0;
        for (const auto& e : *n) {
            if (i == N) return invalid_length(n->size(), "fewer elements in array");
            auto r = Reader<T>::read(Node{&e, n.doc});
            if (!r) return std::move(r).take_error();
            out[i++] = std::move(r).value();
        }
        if (i < N) return invalid_length(i, expected);
        return out;
    }
};

// A map from text keys; members are read in byte order of their keys.
template <class T>
struct Reader<std::map<std::string, T>> {
    static Result<std::map<std::string, T>> read(Node n) {
        if (!n->is_object()) return invalid_type(*n, "a map");
        std::map<std::string, T> out;
        for (const auto& [k, v] : n->items()) {
            auto r = Reader<T>::read(Node{&v, n.doc});
            if (!r) return std::move(r).take_error();
            out.emplace(k, std::move(r).value());
        }
        return out;
    }
};

// ---- records -----------------------------------------------------------------

enum class Presence {
    Required,  // absent key: "missing field"; short array: invalid length
    Optional,  // absent key and null give nothing; array position required unless omittable
    Defaulted  // absent key gives the default; array tail may be left out
};

template <class R>
struct Field {
    std::string_view key;
    Presence presence = Presence::Required;
    bool null_is_absent = false;      // null gives the same as an absent key
    bool omittable_in_array = false;  // array form may end before this field
    std::function<Result<void>(R&, Node)> read;
    std::function<void(R&)> apply_default;  // Defaulted only

    // null gives the default (or nothing) instead of a type error.
    Field&& null_as_absent() && {
        null_is_absent = true;
        return std::move(*this);
    }
    // The array form may stop before this field (it takes its absent value).
    Field&& omittable() && {
        omittable_in_array = true;
        return std::move(*this);
    }
};

template <class R, class M>
Field<R> required(std::string_view key, M R::*member) {
    Field<R> f;
    f.key = key;
    f.presence = Presence::Required;
    f.read = [member](R& r, Node n) -> Result<void> {
        auto v = Reader<M>::read(n);
        if (!v) return std::move(v).take_error();
        r.*member = std::move(v).value();
        return {};
    };
    return f;
}

template <class R, class M>
Field<R> optional(std::string_view key, std::optional<M> R::*member) {
    Field<R> f = required(key, member);
    f.presence = Presence::Optional;
    f.apply_default = [member](R& r) { r.*member = std::nullopt; };
    return f;
}

// `def` is either a value of the member's type or a callable producing one; a
// callable runs only when the key is absent.
template <class R, class M, class D>
Field<R> defaulted(std::string_view key, M R::*member, D def) {
    Field<R> f = required(key, member);
    f.presence = Presence::Defaulted;
    f.omittable_in_array = true;
    if constexpr (std::is_invocable_v<D>) {
        f.apply_default = [member, def](R& r) { r.*member = def(); };
    } else {
        f.apply_default = [member, def](R& r) { r.*member = M(def); };
    }
    return f;
}

struct RecordOptions {
    bool reject_duplicates = false;  // a key given twice: "duplicate field `k`"
    bool deny_unknown = false;       // a key not in the table: "unknown field `k`, expected ..."
};

template <class R>
class RecordSpec {
public:
    RecordSpec(std::string name, std::vector<Field<R>> fields, RecordOptions options = {})
        : name_(std::move(name)), fields_(std::move(fields)), options_(options) {
        expected_struct_ = "struct " + name_;
        expected_length_ = expected_struct_ + " with " + std::to_string(fields_.size()) + " elements";
    }

    const std::string& name() const { return name_; }
    size_t field_count() const { return fields_.size(); }

    Result<R> read(Node n) const {
        if (n->is_object()) return read_object(n);
        if (n->is_array()) return read_array(n);
        return invalid_type(*n, expected_struct_);
    }

private:
    Result<R> read_object(Node n) const {
        R rec{};
        std::vector<bool> seen(fields_.size(), false);
        const std::vector<std::string>* dups = n.doc ? n.doc->duplicates_of(*n) : nullptr;
        for (const auto& [key, value] : n->items()) {
            const size_t idx = index_of(key);
            if (idx == npos) {
                if (options_.deny_unknown) return unknown_field(key, keys());
                continue;
            }
            if (options_.reject_duplicates && dups &&
                std::find(dups->begin(), dups->end(), key) != dups->end())
                return duplicate_field(key);
            const Field<R>& f = fields_[idx];
            if (value.is_null() && f.null_is_absent) continue;
            auto r = f.read(rec, Node{&value, n.doc});
            if (!r) return std::move(r).take_error();
            seen[idx] = true;
        }
        for (size_t i = 0; i < fields_.size(); ++i) {
            if (seen[i]) continue;
            const Field<R>& f = fields_[i];
            if (f.presence == Presence::Required) return missing_field(f.key);
            if (f.apply_default) f.apply_default(rec);
        }
        return rec;
    }

    Result<R> read_array(Node n) const {
        R rec{};
        const size_t len = n->size();
        for (size_t i = 0; i < fields_.size(); ++i) {
            const Field<R>& f = fields_[i];
            if (i >= len) {
                if (f.presence == Presence::Required || !f.omittable_in_array)
                    return invalid_length(i, expected_length_);
                if (f.apply_default) f.apply_default(rec);
                continue;
            }
            const Value& value = (*n)[i];
            if (value.is_null() && f.null_is_absent) {
                if (f.apply_default) f.apply_default(rec);
                continue;
            }
            auto r = f.read(rec, Node{&value, n.doc});
            if (!r) return std::move(r).take_error();
        }
        if (len > fields_.size()) return invalid_length(len, "fewer elements in array");
        return rec;
    }

    static constexpr size_t npos = static_cast<size_t>(-1);
    size_t index_of(std::string_view key) const {
        for (size_t i = 0; i < fields_.size(); ++i)
            if (fields_[i].key == key) return i;
        return npos;
    }
    std::vector<std::string_view> keys() const {
        std::vector<std::string_view> k;
        for (const auto& f : fields_) k.push_back(f.key);
        return k;
    }

    std::string name_;
    std::vector<Field<R>> fields_;
    RecordOptions options_;
    std::string expected_struct_;
    std::string expected_length_;
};

// A record type R opts in by defining `static const RecordSpec<R>& record_spec();`.
template <class R>
concept HasRecordSpec = requires {
    { R::record_spec() } -> std::same_as<const RecordSpec<R>&>;
};

template <HasRecordSpec R>
struct Reader<R> {
    static Result<R> read(Node n) { return R::record_spec().read(n); }
};

// Parses `text` and reads it as T. For compiled-in documents and files.
template <class T>
Result<T> parse_as(std::string_view text) {
    auto doc = Document::parse(text);
    if (!doc) return std::move(doc).take_error();
    return Reader<T>::read(node_of(*doc));
}

}  // namespace vel::json
