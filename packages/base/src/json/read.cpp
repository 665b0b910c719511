/*
 * Builds the errors for failed JSON reads, each holding one formatted message. The type and value
 * variants describe the offending value through describe_unexpected, while the others work from a
 * key or a length alone. The readers return these errors straight up, so a read ends at its first
 * one.
 */
#include "json/read.h"

#include <fmt/format.h>

namespace vel::json {

Error invalid_type(const Value& got, std::string_view expected) {
    return err(fmt::format("invalid type: {}, expected {}", describe_unexpected(got), expected));
}

Error invalid_value(const Value& got, std::string_view expected) {
    return err(fmt::format("invalid value: {}, expected {}", describe_unexpected(got), expected));
}

Error invalid_length(size_t len, std::string_view expected) {
    return err(fmt::format("invalid length {}, expected {}", len, expected));
}

Error missing_field(std::string_view key) { return err(fmt::format("missing field `{}`", key)); }

Error duplicate_field(std::string_view key) { return err(fmt::format("duplicate field `{}`", key)); }

// The wording depends on how many keys there are, kept in the order given: two keys read as a or
// b, three as one of a, b, c.
Error unknown_field(std::string_view key, const std::vector<std::string_view>& expected) {
    std::string list;
    if (expected.empty()) {
        list = "there are no fields";
        return err(fmt::format("unknown field `{}`, {}", key, list));
    }
    if (expected.size() == 1) {
        list = fmt::format("`{}`", expected[0]);
    } else if (expected.size() == 2) {
        list = fmt::format("`{}` or `{}`", expected[0], expected[1]);
    } else {
        list = "one of ";
        for (size_t i = 0; i < expected.size(); ++i) {
            if (i) list += ", ";
            list += fmt::format("`{}`", expected[i]);
        }
    }
    return err(fmt::format("unknown field `{}`, expected {}", key, list));
}

}  // namespace vel::json
