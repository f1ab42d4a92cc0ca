/*
 * Parses JSON text by recursive descent into a tree of Value objects and converts single values to
 * C++ types. Parse runs a Parser over the text; value looks at the next character and hands over
 * to the method for that kind, with array and object calling value again for their contents. The
 * methods share one read position and return false at the first error, which document turns into a
 * message. Numbers stay as text in the tree until ToInteger converts them, so parsing loses no
 * precision.
 */
#include "view/core/strictjson.h"

#include "common/cp1251.h"

#include <charconv>

namespace kavox::view::json {
namespace {

// Serves one text and keeps only a view of it, so the text must outlive the parser. On success a
// parsing method leaves pos_ just after what it read.
class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    std::optional<Value> document(std::string* error) {
        Value v;
        skipSpace();
        if (!value(v, 0)) return fail(error);
        skipSpace();
        // A second value or stray text makes the whole document fail, as in "1 2".
        if (pos_ != s_.size()) {
            why_ = "unexpected text after the value";
            return fail(error);
        }
        return v;
    }

private:
    std::optional<Value> fail(std::string* error) {
        // For "[1 2]" the message is "JSON at byte 3: ',' or ']' expected"; the offset counts
        // bytes from 0, not characters.
        if (error) *error = "JSON at byte " + std::to_string(pos_) + ": " + why_;
        return std::nullopt;
    }

    // Keeps the pointer only, so why must be a string literal or live as long as the parser.
    bool bad(const char* why) {
        why_ = why;
        return false;
    }

    void skipSpace() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
    }

    bool literal(std::string_view word) {
        // Near the end substr gives a shorter piece, which compares unequal. What follows the word
        // is left to the caller: "nullx" passes here and fails there.
        if (s_.substr(pos_, word.size()) != word) return bad("unknown literal");
        pos_ += word.size();
        return true;
    }

    // Expects white space to be skipped already and v to be fresh, since array and object append
    // to it.
    bool value(Value& v, int depth) {
        // Limits the recursion, so deeply nested input gives an error instead of exhausting the
        // stack. A value at exactly kMaxDepth is accepted.
        if (depth > kMaxDepth) return bad("nested too deeply");
        if (pos_ >= s_.size()) return bad("unexpected end");
        switch (s_[pos_]) {
            case 'n':
                v.kind = Value::Kind::Null;
                return literal("null");
            case 't':
                v.kind = Value::Kind::Bool;
                v.flag = true;
                return literal("true");
            case 'f':
                v.kind = Value::Kind::Bool;
                v.flag = false;
                return literal("false");
            case '"':
                v.kind = Value::Kind::String;
                return string(v.text);
            case '[':
                return array(v, depth);
            case '{':
                return object(v, depth);
            // Any other character lands here too, and number reports it as invalid.
            default:
                v.kind = Value::Kind::Number;
                return number(v.text);
        }
    }

    bool digits() {
        const std::size_t start = pos_;
        while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9')
            ++pos_;
        return pos_ > start;
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    bool number(std::string& out) {
        // value has checked that a character exists, so the first access needs no bounds test.
        const std::size_t start = pos_;
        if (s_[pos_] == '-') ++pos_;
        // A leading zero ends the integer part: in "012" only the 0 is read, and the caller then
        // rejects the 1.
        if (pos_ < s_.size() && s_[pos_] == '0')
            ++pos_;
        else if (pos_ >= s_.size() || s_[pos_] < '1' || s_[pos_] > '9' || !digits())
            return bad("invalid character");
        if (pos_ < s_.size() && s_[pos_] == '.') {
            ++pos_;
            if (!digits()) return bad("digits expected after the point");
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
            if (!digits()) return bad("digits expected in the exponent");
        }
        out.assign(s_.substr(start, pos_ - start));
        return true;
    }

    // pos_ stands after the "u"; the four digits are shifted in from the left, so 0041 gives 0x41.
    bool hex4(char32_t& out) {
        if (pos_ + 4 > s_.size()) return bad("short \\u escape");
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s_[pos_++];
            out <<= 4;
            if (c >= '0' && c <= '9')
                out |= static_cast<char32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                out |= static_cast<char32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                out |= static_cast<char32_t>(c - 'A' + 10);
            else
                return bad("bad \\u escape");
        }
        return true;
    }

    // Length of a well-formed UTF-8 sequence at pos_, 0 when the bytes there are not one.
    std::size_t utf8Length() const {
        const auto b = [this](std::size_t i) { return static_cast<unsigned char>(s_[i]); };
        const unsigned char c = b(pos_);
        std::size_t len = 0;
        char32_t min = 0;
        // C0 and C1 could only start overlong forms, and F5 and above would exceed U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF)
            len = 2, min = 0x80;
        else if (c >= 0xE0 && c <= 0xEF)
            len = 3, min = 0x800;
        else if (c >= 0xF0 && c <= 0xF4)
            len = 4, min = 0x10000;
        else
            return 0;
        if (pos_ + len > s_.size()) return 0;
        // The mask keeps the payload bits of the first byte: 0x1F, 0x0F or 0x07 for length 2, 3 or
        // 4. E2 82 AC gives 2, then 0x82, then 0x20AC.
        char32_t cp = c & (0x3F >> (len - 1));
        for (std::size_t i = 1; i < len; ++i) {
            if ((b(pos_ + i) & 0xC0) != 0x80) return 0;
            cp = (cp << 6) | (b(pos_ + i) & 0x3F);
        }
        // Rejects overlong forms such as E0 80 80, which decodes to 0, below the minimum 0x800,
        // and also encoded surrogates.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
        return len;
    }

    // Used for values and object keys alike; the caller has seen the opening quote.
    bool string(std::string& out) {
        ++pos_;  // opening quote
        out.clear();
        while (true) {
            if (pos_ >= s_.size()) return bad("unterminated string");
            const auto c = static_cast<unsigned char>(s_[pos_]);
            if (c == '"') {
                ++pos_;
                return true;
            }
            // A raw line break or tab is an error here; it must be written as an escape.
            if (c < 0x20) return bad("control character in string");
            if (c == '\\') {
                if (++pos_ >= s_.size()) return bad("unterminated string");
                const char e = s_[pos_++];
                switch (e) {
                    case '"':
                        out += '"';
                        break;
                    case '\\':
                        out += '\\';
                        break;
                    case '/':
                        out += '/';
                        break;
                    case 'b':
                        out += '\b';
                        break;
                    case 'f':
                        out += '\f';
                        break;
                    case 'n':
                        out += '\n';
                        break;
                    case 'r':
                        out += '\r';
                        break;
                    case 't':
                        out += '\t';
                        break;
                    case 'u': {
                        char32_t u = 0;
                        if (!hex4(u)) return false;
                        if (u >= 0xD800 && u <= 0xDBFF && s_.substr(pos_, 2) == "\\u") {
                            const std::size_t back = pos_;
                            pos_ += 2;
                            char32_t low = 0;
                            if (!hex4(low)) return false;
                            if (low >= 0xDC00 && low <= 0xDFFF) {
                                text::appendCodePoint(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                                break;
                            }
                            pos_ = back;  // the second escape stands on its own
                        }
                        text::appendCodePoint(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
                        break;
                    }
                    default:
                        return bad("bad escape");
                }
                continue;
            }
            if (c < 0x80) {
                out += static_cast<char>(c);
                ++pos_;
                continue;
            }
            if (const std::size_t len = utf8Length(); len > 0) {
                out.append(s_.substr(pos_, len));
                pos_ += len;
            } else {
                // Invalid UTF-8 does not fail the parse. One byte is replaced at a time, so a
                // cut-off E2 82 gives two U+FFFD.
                text::appendCodePoint(out, 0xFFFD);
                ++pos_;
            }
        }
    }

    bool array(Value& v, int depth) {
        v.kind = Value::Kind::Array;
        ++pos_;
        skipSpace();
        // An empty array is recognised only here; after a comma a value must follow, so "[1,]"
        // fails on the bracket.
        if (pos_ < s_.size() && s_[pos_] == ']') {
            ++pos_;
            return true;
        }
        while (true) {
            skipSpace();
            Value item;
            if (!value(item, depth + 1)) return false;
            v.items.push_back(std::move(item));
            skipSpace();
            if (pos_ >= s_.size()) return bad("unterminated array");
            if (s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (s_[pos_] == ']') {
                ++pos_;
                return true;
            }
            return bad("',' or ']' expected");
        }
    }

    bool object(Value& v, int depth) {
        v.kind = Value::Kind::Object;
        ++pos_;
        skipSpace();
        if (pos_ < s_.size() && s_[pos_] == '}') {
            ++pos_;
            return true;
        }
        while (true) {
            skipSpace();
            // This also rejects a comma before the closing brace.
            if (pos_ >= s_.size() || s_[pos_] != '"') return bad("key expected");
            std::string key;
            if (!string(key)) return false;
            skipSpace();
            if (pos_ >= s_.size() || s_[pos_] != ':') return bad("':' expected");
            ++pos_;
            skipSpace();
            Value member;
            if (!value(member, depth + 1)) return false;
            // Members keep their order in the text, and a repeated key is stored again rather than
            // replacing the first.
            v.members.push_back(Member{std::move(key), std::move(member)});
            skipSpace();
            if (pos_ >= s_.size()) return bad("unterminated object");
            if (s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (s_[pos_] == '}') {
                ++pos_;
                return true;
            }
            return bad("',' or '}' expected");
        }
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    // Set by bad before a method returns false; fail reads it for the message.
    const char* why_ = "";
};

}  // namespace

// error may be null, and it is written only when parsing fails.
std::optional<Value> Parse(std::string_view text, std::string* error) {
    return Parser(text).document(error);
}

// Null counts as empty text. For any other kind the result is false and out keeps its old value.
bool ToText(const Value& v, std::string& out) {
    if (v.kind == Value::Kind::Null) {
        out.clear();
        return true;
    }
    if (v.kind != Value::Kind::String) return false;
    out = v.text;
    return true;
}

bool ToBool(const Value& v, bool& out) {
    if (v.kind == Value::Kind::Null) {
        out = false;
        return true;
    }
    if (v.kind != Value::Kind::Bool) return false;
    out = v.flag;
    return true;
}

// Null gives 0 without the range test. On false out is left unchanged.
bool ToInteger(const Value& v, int64_t min, int64_t max, int64_t& out) {
    if (v.kind == Value::Kind::Null) {
        out = 0;
        return true;
    }
    if (v.kind != Value::Kind::Number) return false;
    // Decided by spelling, not value: 1.0 and 1e3 are refused although they are whole numbers.
    if (v.text.find_first_of(".eE") != std::string::npos) return false;
    int64_t n = 0;
    const char* first = v.text.data();
    const char* last = first + v.text.size();
    const auto [end, ec] = std::from_chars(first, last, n);
    // from_chars reports a number too large for int64_t through ec, so it fails instead of
    // wrapping round; min and max are both allowed values.
    if (ec != std::errc() || end != last || n < min || n > max) return false;
    out = n;
    return true;
}

const char* KindName(Value::Kind kind) {
    switch (kind) {
        case Value::Kind::Null:
            return "null";
        case Value::Kind::Bool:
            return "bool";
        case Value::Kind::Number:
            return "number";
        case Value::Kind::String:
            return "string";
        case Value::Kind::Array:
            return "array";
        case Value::Kind::Object:
            return "object";
    }
    // Reached only by a kind outside the cases above.
    return "value";
}

// Folds only A to Z, independent of the locale; bytes of non-ASCII characters must match exactly.
bool SameKey(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace kavox::view::json
