/*
 * Turns typed text into a value under a rule, together with the Russian note that explains a
 * refusal or a correction. RuleOfKey takes the limits from the key table, ReadNumber parses and
 * asks Allowed, and NearestAllowed supplies the replacement when the rule clamps. ReadDecimal does
 * the same for fractions but has no clamping. Both readers start from the previous value, so an
 * early return leaves the field as it was.
 */
#include "setup/numberrule.h"

#include "common/kavoxini/keytable.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <iomanip>
#include <locale>
#include <sstream>

namespace kavox::setup {

NumberRule RuleOfKey(std::string_view section, std::string_view key, int step, OutsideRange outside) {
    NumberRule r;
    r.step = step < 1 ? 1 : step;
    r.outside = outside;
    const ini::KeyDef* d = ini::FindKey(ini::GlobalKeys(), section, key);
    // An unknown key and a table entry whose minimum exceeds its maximum are both treated as
    // having no range.
    if (d && d->minValue <= d->maxValue) {
        r.min = d->minValue;
        r.max = d->maxValue;
    } else {
        r.min = INT_MIN;
        r.max = INT_MAX;
    }
    return r;
}

bool Allowed(const NumberRule& rule, long long v) {
    if (v < rule.min || v > rule.max) return false;
    // Steps count from min, not from zero: with min 5 and step 10 the values are 5, 15, 25. The
    // subtraction is done in 64 bits, so a min of INT_MIN does not overflow.
    return rule.step <= 1 || (v - rule.min) % rule.step == 0;
}

int NearestAllowed(const NumberRule& rule, long long v) {
    const long long c = std::clamp<long long>(v, rule.min, rule.max);
    if (rule.step <= 1) return static_cast<int>(c);
    // With 50 … 10000 and step 50, 130 lies between lo 100 and hi 150 and goes to 150 (20 against
    // 30), while 125 is a tie and stays at 100. If hi passes max, lo is taken: 100 in 0 … 100 with
    // step 30 gives 90.
    const long long steps = (c - rule.min) / rule.step;
    long long lo = rule.min + steps * rule.step;
    const long long hi = lo + rule.step;
    if (hi <= rule.max && hi - c < c - lo) lo = hi;
    return static_cast<int>(lo);
}

std::string RangeText(const NumberRule& rule) {
    std::string s = std::to_string(rule.min) + " … " + std::to_string(rule.max);
    if (rule.step > 1) s += ", шаг " + std::to_string(rule.step);
    return s;
}

namespace {

std::string trimmed(std::string_view t) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!t.empty() && blank(t.front()))
        t.remove_prefix(1);
    while (!t.empty() && blank(t.back()))
        t.remove_suffix(1);
    return std::string(t);
}

}  // namespace

NumberReading ReadNumber(std::string_view text, const NumberRule& rule, int previous) {
    NumberReading r;
    r.value = previous;
    const std::string t = trimmed(text);
    const std::string kept = "; оставлено " + std::to_string(previous);
    if (t.empty()) {
        r.note = "Значение не введено" + kept;
        return r;
    }
    // A whole number has no decimal separator: "1.0" or "1000,5" is refused as typed, never read
    // with the separator dropped.
    if (t.find_first_of(".,") != std::string::npos) {
        r.note = "Введено " + t + ", допустимо целое число " + RangeText(rule) + kept;
        return r;
    }
    long long v = 0;
    const char* first = t.data();
    // std::from_chars accepts a minus sign but no plus, so a leading plus is stepped over here.
    if (*first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, t.data() + t.size(), v);
    if (ec == std::errc::result_out_of_range) {
        // A number too long for 64 bits is still a number, so it is replaced by the extreme of its
        // sign and judged by range below. With a maximum of 9999 and Clamp, twenty nines become
        // 9999.
        v = t.front() == '-' ? LLONG_MIN : LLONG_MAX;
    } else if (ec != std::errc() || end != t.data() + t.size()) {
        r.note = "«" + t + "» не число" + kept;
        return r;
    }
    if (Allowed(rule, v)) {
        r.verdict = NumberVerdict::Accepted;
        r.value = static_cast<int>(v);
        return r;
    }
    const std::string what = "Введено " + t + ", допустимо " + RangeText(rule);
    if (rule.outside == OutsideRange::Clamp) {
        r.verdict = NumberVerdict::Clamped;
        r.value = NearestAllowed(rule, v);
        r.note = what + "; взято " + std::to_string(r.value);
        return r;
    }
    r.note = what + kept;
    return r;
}

DecimalReading ReadDecimal(std::string_view text, const DecimalRule& rule, double previous) {
    DecimalReading r;
    r.value = previous;
    std::string t = trimmed(text);
    std::ostringstream prev;
    prev.imbue(std::locale::classic());
    prev << std::fixed << std::setprecision(rule.decimals) << previous;
    const std::string kept = "; оставлено " + prev.str();
    // Digits with an optional sign and one separator, '.' or ','.
    std::size_t digits = 0, after = 0, separators = 0;
    // "55,75" becomes "55.75" with digits 4 and after 2. A wrong character sets digits back to
    // zero, so the one test after the loop catches empty text, a lone sign or separator, and
    // foreign characters alike.
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9') {
            ++digits;
            if (separators) ++after;
        } else if ((c == '.' || c == ',') && separators == 0) {
            ++separators;
            t[i] = '.';
        } else if (!(i == 0 && (c == '-' || c == '+'))) {
            digits = 0;
            break;
        }
    }
    if (digits == 0) {
        r.note = (t.empty() ? std::string("Значение не введено") : "«" + t + "» не число") + kept;
        return r;
    }
    std::istringstream in(t);
    // The classic locale reads '.' as the decimal separator whatever the global locale is, which
    // matches the replacement made in the loop.
    in.imbue(std::locale::classic());
    double v = 0;
    in >> v;
    std::ostringstream range;
    range.imbue(std::locale::classic());
    range << rule.min << " … " << rule.max;
    if (v < rule.min || v > rule.max) {
        r.note = "Введено " + t + ", допустимо " + range.str() + kept;
        return r;
    }
    // Typed digits are counted, trailing zeros included: "1.50" is refused where one decimal is
    // allowed.
    if (static_cast<int>(after) > rule.decimals) {
        r.note = "Введено " + t + ", допустимо не больше " + std::to_string(rule.decimals) + " знаков после запятой" + kept;
        return r;
    }
    r.verdict = NumberVerdict::Accepted;
    r.value = v;
    return r;
}

// Names the nearest allowed value whatever rule.outside says, since a stored number has no earlier
// value to return to.
std::string StoredOutsideNote(const NumberRule& rule, long long stored) {
    return "Было " + std::to_string(stored) + ", допустимо " + RangeText(rule) + "; взято " +
           std::to_string(NearestAllowed(rule, stored)) + ", оно и будет сохранено";
}

}  // namespace kavox::setup
