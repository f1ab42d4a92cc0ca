/*
 * Converts mailbox texts between UTF-8 and the fixed fields, and icon names to and from object
 * addresses. iconName and clickedObject apply opposite renumberings for types 43 and 44, so a
 * change to one needs the same change in the other.
 */
#include "common/areas/areas.h"

#include "common/cp1251.h"

#include <climits>
#include <cstring>

namespace kavox::areas {

void writeText(char (&field)[kTextFieldBytes], std::string_view utf8) {
    const std::string bytes = text::toCp1251(utf8);
    // The limit counts converted bytes: a 600-byte text keeps 499, leaving one byte for the zero.
    const std::size_t n = bytes.size() < kTextFieldBytes - 1 ? bytes.size() : kTextFieldBytes - 1;
    std::memcpy(field, bytes.data(), n);
    std::memset(field + n, 0, kTextFieldBytes - n);
}

std::string readText(const char (&field)[kTextFieldBytes]) {
    // A field with no zero byte yields its first 499 bytes.
    const std::size_t n = ::strnlen(field, kTextFieldBytes - 1);
    return text::toUtf8(std::string_view(field, n));
}

std::string iconName(int type, int num1, int num2, int num3) {
    // Type 43 with num3 5 becomes type 44 with num3 2; num3 3 stays type 43.
    if (type == 43 && num3 > 3) {
        type = 44;
        num3 -= 3;
    }
    return "img_" + std::to_string(type) + "_" + std::to_string(num1) + "_" + std::to_string(num2) + "_" +
           std::to_string(num3);
}

namespace {

// One "%d" conversion: optional blanks, optional sign, at least one digit. Advances pos on
// success only.
bool scanInt(std::string_view s, std::size_t& pos, int& out) {
    std::size_t i = pos;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    long long value = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        value = value * 10 + (s[i] - '0');
        // Testing after each digit keeps long long from overflowing; the extra 1 lets -2147483648
        // through, and the later range test rejects +2147483648.
        if (value > static_cast<long long>(INT_MAX) + 1) return false;
        ++i;
    }
    if (negative) value = -value;
    if (value > INT_MAX || value < INT_MIN) return false;
    out = static_cast<int>(value);
    pos = i;
    return true;
}

}  // namespace

IconAddress parseIconName(std::string_view name) {
    IconAddress a;
    constexpr std::string_view kPrefix = "img_";
    if (name.substr(0, kPrefix.size()) != kPrefix) return a;
    std::size_t pos = kPrefix.size();
    int* fields[] = {&a.type, &a.num1, &a.num2, &a.num3};
    for (int f = 0; f < 4; ++f) {
        if (f > 0) {
            // A missing separator ends the scan, so "img_3_7" gives 3, 7, 0, 0. Text after the
            // fourth number is ignored.
            if (pos >= name.size() || name[pos] != '_') break;
            ++pos;
        }
        int value = 0;
        if (!scanInt(name, pos, value)) break;
        *fields[f] = value;
    }
    return a;
}

IconAddress clickedObject(std::string_view name) {
    IconAddress a = parseIconName(name);
    if (a.type == 44) {
        // Adding 3 would overflow int here, so the all-zero address is returned.
        if (a.num3 > INT_MAX - 3) return IconAddress{};  // names no object
        a.type = 43;
        a.num3 += 3;
    }
    return a;
}

}  // namespace kavox::areas
