// The limits of the configurator's fields applied to an opened document: every number a field
// shows is kept within the field's range and step, so what the window shows is what Save writes.
// Open tells the installer, once, which stored values were changed and to what.
#pragma once

#include "common/inifile.h"
#include "setup/numberrule.h"
#include "setup/setupfile.h"

#include <string>
#include <vector>

namespace kavox::setup {

// Degrees of the object's geographic position, six decimals.
inline constexpr DecimalRule kLatitudeRule{-90.0, 90.0, 6};
inline constexpr DecimalRule kLongitudeRule{-180.0, 180.0, 6};
// Edges of a DevLine camera's window, screen pixels.
inline constexpr NumberRule kCameraWindowRule{-10000, 10000};
// A Kavo line's poll interval as its field takes it, milliseconds.
inline constexpr NumberRule kKavoIntervalRule{50, 5000, 5};
// The hidden voltage levels of the Kavo lines, volts with two decimals.
inline constexpr DecimalRule kVoltageRule{0.0, 5.0, 2};

// The rule of the field that holds a number key of the fixed sections (the block-line intervals
// go in steps of 50 ms).
NumberRule FieldRuleOfKey(std::string_view section, std::string_view key);

struct ChangedValue {
    std::string where;  // "[MYSQL] Port", "Obj_3 «Камера 1» lan"
    std::string was, now;
};

// Brings every number of doc that a field shows within that field's limits and lists what
// changed. read is the file as read: a list position outside its list, which the
// reader already took as the key's default, is listed with the stored value too.
std::vector<ChangedValue> KeepWithinFieldLimits(SetupDocument& doc, const IniFile& read);

// The installer's note of Open for the changed values (Russian; empty when nothing changed).
std::string ChangedValuesNote(const std::vector<ChangedValue>& changed);

}  // namespace kavox::setup
