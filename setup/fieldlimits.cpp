/*
 * Brings the numbers of an opened document into the range and step of the fields that show them,
 * and records each replacement as place, old value and new value. KeepWithinFieldLimits works on
 * the document but also looks into the file as read, because the reader may already have replaced
 * a bad number and the note has to give the stored one. ChangedValuesNote then turns the list into
 * text. The pass has to run after reading and before the fields are filled, or the window would
 * show numbers that differ from the document.
 */
#include "setup/fieldlimits.h"

#include "common/kavoxini/keytable.h"
#include "setup/complexsettings.h"

#include <algorithm>
#include <cmath>

namespace kavox::setup {

namespace {

// The number keys of the fixed sections that a field shows, in the order Save writes them.
constexpr std::pair<const char*, const char*> kNumberKeys[] = {
    {"Kavo", "BrisaDirectionInterval"},
    {"ULMEN", "UlmenM_Interval1"},
    {"ULMEN", "UlmenM_MaxErrCnt1"},
    {"ULMEN", "UlmenM_Interval2"},
    {"ULMEN", "UlmenM_MaxErrCnt2"},
    {"ULMEN", "UlmenM_Interval3"},
    {"ULMEN", "UlmenM_MaxErrCnt3"},
    {"ULMEN", "UlmenM_Interval4"},
    {"ULMEN", "UlmenM_MaxErrCnt4"},
    {"LOMARMTV", "Port"},
    {"LOMARMTV", "Port2"},
    {"LOMARMTV", "KeepAliveInterval"},
    {"INTEGRATION", "Port"},
    {"INTEGRATION", "Port2"},
    {"INTEGRATION", "KeepAliveInterval"},
    {"MYSQL", "Port"},
    {"MYSQL", "AutoDbStartHour"},
    {"MYSQL", "AutoDbStartMinute"},
    {"ADAM4068", "Interval"},
    {"LOMARMULMEN", "Timeout"},
    {"PINDAR", "Port"},
};

constexpr int kBlockLineIntervalStepMs = 50;
// The note names at most this many values; the rest are counted.
constexpr std::size_t kNoteLines = 40;

std::string decimalText(double v) {
    return IniFile::formatFloat(v);
}

// The value a decimal field of the rule shows for v.
double withinDecimal(const DecimalRule& rule, double v) {
    // NaN and infinity have no nearest value in the range, so they become 0.
    if (!std::isfinite(v)) return 0.0;
    const double scale = std::pow(10.0, rule.decimals);
    // Clamping comes first, then rounding through the scale: with 0..5 and two decimals, 3.14159
    // becomes 314 / 100 = 3.14, and 7.5 becomes 5.
    return std::round(std::clamp(v, rule.min, rule.max) * scale) / scale;
}

// Records a change only when the value is not allowed, and does so before v is overwritten, while
// the old number is still there.
void keepInteger(const NumberRule& rule, int& v, const std::string& where, std::vector<ChangedValue>& out) {
    if (Allowed(rule, v)) return;
    const int now = NearestAllowed(rule, v);
    out.push_back({where, std::to_string(v), std::to_string(now)});
    v = now;
}

void keepDecimal(const DecimalRule& rule, double& v, const std::string& where, std::vector<ChangedValue>& out) {
    const double now = withinDecimal(rule, v);
    // Surplus decimals count as a change too: 55.12345678 under a six-decimal rule becomes
    // 55.123457 and is listed. NaN is unequal to every number, so it passes this test and is noted
    // as "?".
    if (now == v) return;
    out.push_back({where, std::isfinite(v) ? decimalText(v) : std::string("?"), decimalText(now)});
    v = now;
}

}  // namespace

NumberRule FieldRuleOfKey(std::string_view section, std::string_view key) {
    // Cutting the last character lets one comparison cover UlmenM_Interval1 to UlmenM_Interval4.
    // UlmenM_MaxErrCnt1 does not match and keeps step 1.
    const bool interval = section == "ULMEN" && key.substr(0, key.size() - 1) == "UlmenM_Interval";
    return RuleOfKey(section, key, interval ? kBlockLineIntervalStepMs : 1);
}

std::vector<ChangedValue> KeepWithinFieldLimits(SetupDocument& doc, const IniFile& read) {
    std::vector<ChangedValue> out;
    ini::KavoxIni& c = doc.cfg;
    for (const ini::KeyDef& d : ini::GlobalKeys()) {
        const std::string* raw = read.findRaw(d.section, d.key);
        long long stored = 0;
        // Passes over keys that are not lists, have no usable range, are absent from the file, do
        // not parse as a number or lie within the range. What remains is only reported: the
        // document already holds the replacement, read from c for the new value.
        if (d.form != ini::Form::List || d.minValue > d.maxValue || !raw || !IniFile::parseInteger(*raw, stored) ||
            (stored >= d.minValue && stored <= d.maxValue))
            continue;
        out.push_back({std::string("[") + d.section + "] " + d.key, std::to_string(stored),
                       std::to_string(c.integer(d.section, d.key))});
    }
    for (std::size_t i = 0; i < c.kavoPortSpeed.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        int& speed = c.kavoPortSpeed[i];
        // A speed has to equal one of the offered ones. Any other goes to the first entry and not
        // to the nearest, so 14400 becomes 4800, the same entry KavoSpeedEntry shows for it.
        if (std::find(kKavoSpeeds.begin(), kKavoSpeeds.end(), speed) == kKavoSpeeds.end()) {
            out.push_back({"[Kavo] KavoPortSpeed" + n, std::to_string(speed), std::to_string(kKavoSpeeds[0])});
            speed = kKavoSpeeds[0];
        }
        keepInteger(kKavoIntervalRule, c.kavoPortInterval[i], "[Kavo] KavoPortInterval" + n, out);
    }
    for (const char* key : {"Ul", "Uh"}) {
        double v = c.fractional("Kavo", key);
        // keepDecimal works on a copy and returns nothing, so a longer list is the sign that v
        // changed and must be written back.
        const std::size_t before = out.size();
        keepDecimal(kVoltageRule, v, std::string("[Kavo] ") + key, out);
        if (out.size() != before) c.setFractional("Kavo", key, v);
    }
    for (const auto& [section, key] : kNumberKeys) {
        // The stored number, also where the reader already adjusted it (a relay interval below
        // 50 ms is read as 50).
        long long stored = c.integer(section, key);
        // The wide type keeps a number that does not fit an int, so the note can show it as it
        // stands in the file. If the text is missing or no number, the document's value is checked
        // instead.
        long long parsed = 0;
        const std::string* raw = read.findRaw(section, key);
        if (raw && IniFile::parseInteger(*raw, parsed)) stored = parsed;
        const NumberRule rule = FieldRuleOfKey(section, key);
        if (Allowed(rule, stored)) continue;
        const int now = NearestAllowed(rule, stored);
        out.push_back({std::string("[") + section + "] " + key, std::to_string(stored), std::to_string(now)});
        c.setInteger(section, key, now);
    }
    // Numbers the objects from 1 in tree order for the note. The root is skipped before the
    // increment, so it takes no number.
    int n = 0;
    for (TreeNode* node : doc.tree.nodes()) {
        if (node == doc.tree.root()) continue;
        ini::ObjectRecord& r = node->obj.rec;
        const std::string where = "Obj_" + std::to_string(++n) + " «" + r.Name + "» ";
        // These four members are limited only for type 32; in objects of other types they stay
        // untouched, while the position below is checked for each object.
        if (r.Type == 32) {
            keepInteger(kCameraWindowRule, r.Num2, where + "Num2", out);
            keepInteger(kCameraWindowRule, r.Num3, where + "Num3", out);
            keepInteger(kCameraWindowRule, r.X, where + "X", out);
            keepInteger(kCameraWindowRule, r.Y, where + "Y", out);
        }
        // A latitude of 95.5 becomes 90; the longitude has its own, wider range.
        keepDecimal(kLatitudeRule, r.Lat, where + "lan", out);
        keepDecimal(kLongitudeRule, r.Lon, where + "lon", out);
    }
    return out;
}

std::string ChangedValuesNote(const std::vector<ChangedValue>& changed) {
    if (changed.empty()) return {};
    std::string s = "Значения, которые не допускают поля программы, заменены ближайшими допустимыми; "
                    "при сохранении будут записаны новые значения:\n";
    for (std::size_t i = 0; i < changed.size() && i < kNoteLines; ++i)
        s += "\n" + changed[i].where + ": " + changed[i].was + " → " + changed[i].now;
    // With 43 changes the note lists 40 and ends with a count of 3; with exactly 40 there is no
    // closing line.
    if (changed.size() > kNoteLines) s += "\n… и ещё " + std::to_string(changed.size() - kNoteLines);
    return s;
}

}  // namespace kavox::setup
