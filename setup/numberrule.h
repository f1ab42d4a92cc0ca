// What a numeric field of the configurator accepts: the range and step of its kavox.ini key and
// what becomes of a typed number outside them (refused, the value before it kept; or clamped to
// the nearest allowed value). Widget-free, so the rule and the notes are tested headless.
#pragma once

#include <string>
#include <string_view>

namespace kavox::setup {

enum class OutsideRange {
    Refuse,  // the value before the typing stays
    Clamp,   // the nearest allowed value is taken, and the field says so
};

struct NumberRule {
    int min = 0;
    int max = 0;
    int step = 1;  // allowed values are min, min + step, ... up to max
    OutsideRange outside = OutsideRange::Refuse;
};

// The rule of a key of kavox.ini's fixed sections: its range from the key table. A key without a
// range gets the whole int range.
NumberRule RuleOfKey(std::string_view section, std::string_view key, int step = 1,
                     OutsideRange outside = OutsideRange::Refuse);

// Whether v is one of the rule's values.
bool Allowed(const NumberRule& rule, long long v);

// The allowed value nearest to v (ties go down).
int NearestAllowed(const NumberRule& rule, long long v);

// "0 … 9999" or "50 … 10000, шаг 50".
std::string RangeText(const NumberRule& rule);

enum class NumberVerdict { Accepted, Clamped, Refused };

struct NumberReading {
    NumberVerdict verdict = NumberVerdict::Refused;
    int value = 0;     // the value taken: the typed one, the clamped one, or previous when refused
    std::string note;  // for the installer when not accepted (Russian)
};

// Reads a typed text (blanks at either end ignored) by the rule; previous is the value the field
// held before the typing.
NumberReading ReadNumber(std::string_view text, const NumberRule& rule, int previous);

// A field of fractional numbers (degrees of latitude and longitude): its range and how many
// digits it keeps after the decimal separator ('.' or ','). Numbers outside are refused.
struct DecimalRule {
    double min = 0;
    double max = 0;
    int decimals = 0;
};

struct DecimalReading {
    NumberVerdict verdict = NumberVerdict::Refused;
    double value = 0;  // the typed value, or previous when refused
    std::string note;  // for the installer when refused (Russian)
};

DecimalReading ReadDecimal(std::string_view text, const DecimalRule& rule, double previous);

// The note for a value from the document that the rule does not allow: the field shows and keeps
// the nearest allowed value instead.
std::string StoredOutsideNote(const NumberRule& rule, long long stored);

}  // namespace kavox::setup
