// A parsed JSON document that remembers which keys an object was given twice.
// The plain DOM keeps only the last value of a repeated key; records that must
// refuse repeats ask the document through `duplicates_of`.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace vel::json {

// Reading side: objects are sorted maps, so members are visited in byte order of
// their keys. Writing side: answers keep the declaration order of their keys.
using Value = nlohmann::json;
using Ordered = nlohmann::ordered_json;

struct ParseLimits {
    size_t max_depth = 512;
};

class Document {
public:
    // Parses one complete JSON text; anything but white space after the value is
    // an error ("trailing characters at line L column C").
    static Result<Document> parse(std::string_view text, ParseLimits limits = {});
    // Wraps a value built in code (no duplicate information).
    static Document from_value(Value v);

    Document(Document&&) noexcept = default;
    Document& operator=(Document&&) noexcept = default;

    const Value& root() const { return *root_; }
    // Keys that appeared more than once in `object` (each named once), or null.
    const std::vector<std::string>* duplicates_of(const Value& object) const;

private:
    Document() = default;
    friend class DomBuilder;

    std::unique_ptr<Value> root_;
    // Keyed by the object's map storage, which keeps its address when the
    // owning value is moved into its parent.
    std::unordered_map<const Value::object_t*, std::vector<std::string>> duplicates_;
};

// Text of a value as the reader's messages show it: `integer `5``, `string "x"`...
std::string describe_unexpected(const Value& v);

// Serialises an answer; invalid UTF-8 in strings becomes U+FFFD instead of failing.
std::string dump(const Ordered& v);
std::string dump(const Value& v);

}  // namespace vel::json
