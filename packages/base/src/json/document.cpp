/*
 * Feeds the library's SAX parser into a builder that assembles the value tree itself, because the
 * key events still show a repeated key that the finished tree has lost. The builder keeps a stack
 * of open containers and writes each value straight into its place; after a failure, its notes
 * become a short message with line and column. The table of repeated keys refers to objects by the
 * address of their storage, so it must be asked with values of the document's own tree, not with
 * copies.
 */
#include "json/document.h"

#include <algorithm>

#include <fmt/format.h>

#include "common/number_format.h"

namespace vel::json {

// Builds the DOM from SAX events and notes repeated keys per object.
class DomBuilder {
public:
    // The root starts as a null value so that the first event has a place to write to. The builder
    // holds a reference, so the document must outlive it.
    DomBuilder(Document& doc, size_t max_depth) : doc_(doc), max_depth_(max_depth) {
        doc_.root_ = std::make_unique<Value>();
    }

    // In the event methods, returning true lets the parser go on and false stops it.
    bool null() { return put(Value(nullptr)); }
    bool boolean(bool b) { return put(Value(b)); }
    bool number_integer(Value::number_integer_t v) { return put(Value(v)); }
    bool number_unsigned(Value::number_unsigned_t v) { return put(Value(v)); }
    bool number_float(Value::number_float_t v, const std::string&) { return put(Value(v)); }
    bool string(std::string& s) { return put(Value(std::move(s))); }
    bool binary(Value::binary_t&) { return false; }

    bool start_object(std::size_t) {
        return open(Value::object());
    }
    bool key(std::string& k) {
        // A key arrives only inside an open object, so the stack is not empty and its top is an
        // object.
        auto* obj = stack_.back()->get_ptr<Value::object_t*>();
        if (obj->contains(k)) {
            // For {"a":1,"a":2,"a":3} the list names "a" once, and the member ends up as 3.
            auto& dups = doc_.duplicates_[obj];
            if (std::find(dups.begin(), dups.end(), k) == dups.end()) dups.push_back(k);
        }
        // A repeated key overwrites the earlier value, as the plain DOM does.
        pending_ = &(*obj)[k];
        *pending_ = Value();
        return true;
    }
    bool end_object() {
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) { return open(Value::array()); }
    bool end_array() {
        stack_.pop_back();
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
        error_position_ = position;
        error_text_ = ex.what();
        return false;
    }

    size_t error_position() const { return error_position_; }
    const std::string& error_text() const { return error_text_; }
    bool too_deep() const { return too_deep_; }

private:
    // Finds where the next value belongs: the root when no container is open, a new element at the
    // end of an array, or the member that key() has just prepared. Growing an array may move its
    // elements, but an array grows only while it is the top of the stack, when none of its
    // elements is still open, so the pointers on the stack stay valid.
    Value* slot() {
        if (stack_.empty()) return doc_.root_.get();
        Value* top = stack_.back();
        if (top->is_array()) {
            top->push_back(Value());
            return &top->back();
        }
        return pending_;
    }
    bool put(Value v) {
        *slot() = std::move(v);
        return true;
    }
    bool open(Value v) {
        // The stack size is the number of containers already open: a limit of 2 accepts [[1]] and
        // stops at the third bracket of [[[1]]].
        if (stack_.size() >= max_depth_) {
            too_deep_ = true;
            return false;
        }
        Value* s = slot();
        *s = std::move(v);
        // Pushed only after the container sits in the tree, because later events write through
        // this pointer; the address of the parameter would dangle.
        stack_.push_back(s);
        return true;
    }

    Document& doc_;
    size_t max_depth_;
    std::vector<Value*> stack_;
    Value* pending_ = nullptr;
    size_t error_position_ = 0;
    std::string error_text_;
    bool too_deep_ = false;
};

namespace {

// Line and column (1-based, column counted in bytes) of a byte offset.
std::pair<size_t, size_t> line_column(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    size_t line = 1, col = 0;
    for (size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 0;
        } else {
            ++col;
        }
    }
    return {line, col};
}

}  // namespace

Result<Document> Document::parse(std::string_view text, ParseLimits limits) {
    Document doc;
    DomBuilder builder(doc, limits.max_depth);
    bool ok = Value::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                               /*strict=*/true, /*ignore_comments=*/false);
    if (ok) return doc;
    // A stop for depth leaves the builder's error position and text unset, so it has to be told
    // apart before they are used.
    if (builder.too_deep()) return err("recursion limit exceeded");
    // The reported position counts the bytes read, up to and including the
    // offending one, so it is also that byte's 1-based column on line 1.
    const size_t read = builder.error_position();
    // The kind of failure is recognised by the wording of the library's message. If a library
    // update changed these texts, errors would fall through to "expected value" at the end.
    const std::string& what = builder.error_text();
    if (what.find("unexpected end of input") != std::string::npos || read > text.size()) {
        auto [line, col] = line_column(text, text.size());
        return err(fmt::format("EOF while parsing a value at line {} column {}", line, col));
    }
    auto [line, col] = line_column(text, read);
    if (what.find("; expected end of input") != std::string::npos)
        return err(fmt::format("trailing characters at line {} column {}", line, col));
    if (what.find("invalid string") != std::string::npos)
        return err(fmt::format("invalid string at line {} column {}", line, col));
    if (what.find("invalid number") != std::string::npos || what.find("invalid literal") != std::string::npos)
        return err(fmt::format("invalid value at line {} column {}", line, col));
    return err(fmt::format("expected value at line {} column {}", line, col));
}

Document Document::from_value(Value v) {
    Document doc;
    doc.root_ = std::make_unique<Value>(std::move(v));
    return doc;
}

const std::vector<std::string>* Document::duplicates_of(const Value& object) const {
    if (duplicates_.empty() || !object.is_object()) return nullptr;
    auto it = duplicates_.find(object.get_ptr<const Value::object_t*>());
    return it == duplicates_.end() ? nullptr : &it->second;
}

namespace {

// Escapes a string the way a debug print shows it: quotes, backslashes and
// control characters escaped, everything else kept.
std::string debug_quote(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7f)
                    out += fmt::format("\\u{{{:x}}}", c);
                else
                    out.push_back(static_cast<char>(c));
        }
    }
    out += '"';
    return out;
}

}  // namespace

std::string describe_unexpected(const Value& v) {
    switch (v.type()) {
        case Value::value_t::null: return "null";
        case Value::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>() ? "true" : "false");
        // The parser stores non-negative integers as unsigned and negative ones as signed; reading
        // each in its own type keeps values above 2^63 - 1 exact.
        case Value::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<uint64_t>());
        case Value::value_t::number_integer: return fmt::format("integer `{}`", v.get<int64_t>());
        case Value::value_t::number_float: return fmt::format("floating point `{}`", format_shortest(v.get<double>()));
        case Value::value_t::string: return "string " + debug_quote(v.get_ref<const std::string&>());
        case Value::value_t::array: return "sequence";
        case Value::value_t::object: return "map";
        default: return "unknown value";
    }
}

// The indent of -1 gives compact text on one line, and `false` leaves non-ASCII characters
// unescaped.
std::string dump(const Ordered& v) { return v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace); }
std::string dump(const Value& v) { return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

}  // namespace vel::json
