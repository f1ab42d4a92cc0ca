// A JSON reader that keeps every number as it was written, for the strictly typed reads of
// wardview: the settings file and the page's call records. An integer field takes only an
// integer literal in its range ("5", never "5.0", "5e0" or "\"5\""), a text field only a string,
// a flag only true or false; null gives the field's zero value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavox::view::json {

struct Member;

struct Value {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool flag = false;            // Bool
    std::string text;             // Number: the literal as written; String: the decoded UTF-8 text
    std::vector<Value> items;     // Array
    std::vector<Member> members;  // Object, in file order (duplicates kept)
};

struct Member {
    std::string key;
    Value value;
};

// Parses one JSON value that fills the whole text (white space around it allowed). Strings with
// bytes that are not UTF-8, or lone surrogate escapes, give U+FFFD in their place. Nesting deeper
// than kMaxDepth is refused. On failure *error (when given) says where and why.
inline constexpr int kMaxDepth = 200;
std::optional<Value> Parse(std::string_view text, std::string* error = nullptr);

// Strict conversions; false leaves out unchanged.
bool ToText(const Value& v, std::string& out);
bool ToBool(const Value& v, bool& out);
// An integer literal (no fraction, no exponent) within [min, max].
bool ToInteger(const Value& v, int64_t min, int64_t max, int64_t& out);

// "string", "number", "object" ...: the kind as an error text names it.
const char* KindName(Value::Kind kind);

// ASCII letters compared without regard to case (the settings' and records' key matching).
bool SameKey(std::string_view a, std::string_view b);

}  // namespace kavox::view::json
