/*
 * Reads and writes kavox.ini by way of key tables that give each key its form, its default for
 * each reader and its value in a new file. KeyReader finds a key's row, parses the raw text and
 * falls back to the default; ReadConfig uses it to fill a KavoxIni, and BuildImage turns that back
 * into an IniFile for SaveConfig. KavoxIni::values runs parallel to GlobalKeys(), so one index
 * serves both. Passwords pass through a scramble key, and one that cannot be read travels along in
 * its stored form so that a save does not lose it.
 */
#include "common/kavoxini/kavoxini.h"

#include "common/cp1251.h"
#include "common/installkey.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>
#include <string>

namespace kavox::ini {
namespace {

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && text::cp1251EqualNoCase(s.substr(0, prefix.size()), prefix);
}

// Line keys of [Kavo]: their own rows (not in the global table, which holds one row per key).
constexpr KeyDef kKavoSpeed{"Kavo", "KavoPortSpeed%d", Form::Integer, 1, 0, nullptr,
                            {"4800", "4800", nullptr, nullptr}};
// Only the first two reader slots hold a default in these two rows; def() throws for a reader
// whose slot is null.
constexpr KeyDef kKavoInterval{"Kavo", "KavoPortInterval%d", Form::Integer, 1, 0, nullptr,
                               {"50", "50", nullptr, nullptr}};

// A key name "Prefix<digits>" matching a %d pattern.
bool matchesNumbered(std::string_view key, std::string_view prefix) {
    // At least one digit is required, so a bare "Obj_" does not match. Leading zeros and any
    // number of digits pass here; lineOfKey is stricter.
    if (!startsWithNoCase(key, prefix) || key.size() == prefix.size()) return false;
    for (char c : key.substr(prefix.size()))
        if (c < '0' || c > '9') return false;
    return true;
}

// The -1 lets StoredToScrambled tell a text that merely starts like a hex value from a real one.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

long long parseIntOr(const std::string& s, long long def) {
    long long v = 0;
    return IniFile::parseInteger(s, v) ? v : def;
}

// Visits the field of an object record that holds key (names as the table spells them).
template <class R, class V>
bool visitObjectField(R& o, std::string_view key, V&& v) {
    // The position in each list is the index into the record's array: "Icon3Path" is IconPath[2],
    // and "MetkaDopuskTime_0" is Marks[8]. Reordering a list would move values to other fields.
    static constexpr const char* kIcons[] = {"Icon1Path", "Icon2Path", "Icon3Path", "Icon4Path",
                                             "Icon5Path", "Icon6Path", "Icon7Path", "Icon8Path"};
    static constexpr const char* kMarks[] = {"Metka1Time_0", "Metka1Time_1", "Metka2Time_0",
                                             "Metka2Time_1", "Metka3Time_0", "Metka3Time_1",
                                             "Metka4Time_0", "Metka4Time_1", "MetkaDopuskTime_0",
                                             "MetkaDopuskTime_1"};
    // Names are compared with case, so the key table must spell them exactly like this. v is
    // called at most once, and false means that no field belongs to the key.
    if (key == "Type") return v(o.Type), true;
    if (key == "Num1") return v(o.Num1), true;
    if (key == "Num2") return v(o.Num2), true;
    if (key == "Num3") return v(o.Num3), true;
    if (key == "Level") return v(o.Level), true;
    if (key == "Name") return v(o.Name), true;
    if (key == "IconVisible") return v(o.IconVisible), true;
    if (key == "X") return v(o.X), true;
    if (key == "Y") return v(o.Y), true;
    for (int i = 0; i < 8; ++i)
        if (key == kIcons[i]) return v(o.IconPath[i]), true;
    if (key == "DK") return v(o.DK), true;
    if (key == "Tordal") return v(o.Tordal), true;
    if (key == "Metka") return v(o.Metka), true;
    if (key == "Hodan") return v(o.Hodan), true;
    if (key == "AdamOff") return v(o.AdamOff), true;
    if (key == "AlarmMsgOn") return v(o.AlarmMsgOn), true;
    if (key == "ConnectBlock") return v(o.ConnectBlock), true;
    if (key == "OutType") return v(o.OutType), true;
    if (key == "pindar_kk") return v(o.PindarKk), true;
    if (key == "pindar_nn") return v(o.PindarNn), true;
    if (key == "Description") return v(o.Description), true;
    if (key == "lan") return v(o.Lat), true;
    if (key == "lon") return v(o.Lon), true;
    if (key == "UdpUse") return v(o.UdpUse), true;
    if (key == "UdpAdress") return v(o.UdpAddress), true;
    if (key == "UpdPort") return v(o.UdpPort), true;
    for (int i = 0; i < 10; ++i)
        if (key == kMarks[i]) return v(o.Marks[i]), true;
    return false;
}

// Writes one value in its form. Text values are UTF-8.
void writeValue(IniFile& ini, const std::string& section, const KeyDef& d, const std::string& value,
                std::string_view scrambleKey, const std::string& kept = {}, const std::string& keptCheck = {}) {
    switch (d.form) {
    case Form::Integer:
    // A list value is written as it stands; its range is enforced only on reading, in
    // KeyReader::integer.
    case Form::List: ini.writeInteger(section, d.key, parseIntOr(value, 0)); break;
    case Form::Boolean: ini.writeBool(section, d.key, parseIntOr(value, 0) != 0); break;
    case Form::Fractional: {
        double v = 0;
        IniFile::parseFloat(value, v);
        ini.writeFloat(section, d.key, v);
        break;
    }
    case Form::Text: ini.writeString(section, d.key, value); break;
    case Form::Scrambled: {
        std::string check;
        // An empty value with a kept one means the password could not be read, not that it was
        // removed. The stored bytes go back with their own check, since a check made from the
        // present key would make them look readable by it. A newly entered value takes the other
        // branch and replaces both.
        if (value.empty() && !kept.empty()) {
            ini.writeRaw(section, d.key, kept);
            check = keptCheck;
        } else {
            ini.writeRaw(section, d.key, EncodeScrambled(text::toCp1251(value), scrambleKey));
            // The check ties the value to the key that scrambled it. An empty password or an empty
            // key gets none.
            if (!value.empty() && !scrambleKey.empty()) check = ScrambleKeyCheck(scrambleKey);
        }
        if (!check.empty()) ini.writeRaw(section, CheckKeyOf(d.key), check);
        break;
    }
    }
}

}  // namespace

// The check sits beside its value in the same section: "PW" gives "PWCheck".
std::string CheckKeyOf(std::string_view key) { return std::string(key) + "Check"; }

// Operators are numbered from 0, unlike objects, whose first section is Obj_1.
std::string OperatorSection(int k) { return "Operator_" + std::to_string(k); }
std::string ObjectSection(int n) { return "Obj_" + std::to_string(n); }

// The byte-order mark is tested before NUL bytes, because UTF-16 text usually holds both and the
// mark is the more telling reason. One section line anywhere is enough; the rest of the file is
// not judged.
ImageFault ConfigurationImageFault(std::string_view bytes) {
    auto startsWith = [bytes](std::string_view p) { return bytes.substr(0, p.size()) == p; };
    if (startsWith("\xEF\xBB\xBF") || startsWith("\xFF\xFE") || startsWith("\xFE\xFF")) return ImageFault::ByteOrderMark;
    if (bytes.find('\0') != std::string_view::npos) return ImageFault::NulByte;
    // A section line as the INI reader sees one: "[name]" once blanks are stripped.
    for (std::size_t pos = 0; pos < bytes.size();) {
        std::size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = stripBlanks(bytes.substr(pos, end - pos));
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') return ImageFault::None;
        // With "\r\n" this lands on the "\n" and yields one empty line, which the length test
        // passes over. After the last line pos exceeds size() and the loop ends.
        pos = end + 1;
    }
    return ImageFault::NoSection;
}

// why is written only when the answer is false, and may be null.
bool IsConfigurationImage(std::string_view bytes, std::string* why) {
    const char* reason = nullptr;
    switch (ConfigurationImageFault(bytes)) {
    case ImageFault::None: return true;
    case ImageFault::ByteOrderMark: reason = "the file begins with a byte-order mark (saved as UTF-8 or UTF-16)"; break;
    case ImageFault::NulByte: reason = "the file holds a NUL byte"; break;
    case ImageFault::NoSection: reason = "the file has no section line"; break;
    }
    if (why) *why = reason;
    return false;
}

bool ReadConfigurationFile(const std::string& path, IniFile& ini, std::string* problem, std::string* bytesOut) {
    std::string bytes, why;
    if (!readFile(path, bytes)) {
        if (problem) *problem = path + " cannot be read";
        return false;
    }
    if (!IsConfigurationImage(bytes, &why)) {
        if (problem) *problem = path + " is not a configuration: " + why;
        return false;
    }
    // Parsing has to come before the move below, which gives the contents of bytes away. On both
    // failure paths above, ini and bytesOut keep what they held.
    ini.parse(bytes);
    if (bytesOut) *bytesOut = std::move(bytes);
    return true;
}

// Undoes the hex spelling of a stored value: "hex:4A6F" becomes the two bytes 4A 6F, and "hex:"
// alone becomes an empty string. The prefix has four characters, so an even total length means
// whole digit pairs. One bad digit returns the entire text unchanged, prefix included.
std::string StoredToScrambled(std::string_view stored) {
    if (stored.size() >= 4 && startsWithNoCase(stored, "hex:") && stored.size() % 2 == 0) {
        std::string bytes;
        for (std::size_t i = 4; i < stored.size(); i += 2) {
            const int hi = hexDigit(stored[i]), lo = hexDigit(stored[i + 1]);
            if (hi < 0 || lo < 0) return std::string(stored);  // an old value that only looks so
            bytes += static_cast<char>(hi * 16 + lo);
        }
        return bytes;
    }
    return std::string(stored);
}

// ---------------------------------------------------------------------------------------------
// KeyReader

KeyReader::KeyReader(const IniFile& ini, Reader reader, std::string folder)
    : ini_(ini), reader_(reader), folder_(std::move(folder)) {}

// Numbered sections and line keys are matched to their %d rows first, and everything else goes to
// the global table. The size test turns the prefix comparison into a whole-name match for "Kavo"
// in any case. A wrong name throws, so a slip in the calling code is not mistaken for an absent
// key.
const KeyDef& KeyReader::def(std::string_view section, std::string_view key) const {
    const KeyDef* d = nullptr;
    if (matchesNumbered(section, "Obj_")) d = FindKey(ObjectKeys(), "Obj_%d", key);
    else if (matchesNumbered(section, "Operator_")) d = FindKey(OperatorKeys(), "Operator_%d", key);
    else if (startsWithNoCase(section, "Kavo") && section.size() == 4 && matchesNumbered(key, "KavoPortSpeed"))
        d = &kKavoSpeed;
    else if (startsWithNoCase(section, "Kavo") && section.size() == 4 && matchesNumbered(key, "KavoPortInterval"))
        d = &kKavoInterval;
    else d = FindKey(GlobalKeys(), section, key);
    if (!d) throw KeyTableError("kavox.ini has no key [" + std::string(section) + "] " + std::string(key));
    // A null default marks a key this reader does not use, so asking for it is an error even when
    // the file contains it.
    if (!d->defaults[static_cast<std::size_t>(reader_)])
        throw KeyTableError("this program does not read [" + std::string(section) + "] " + std::string(key));
    return *d;
}

std::string KeyReader::dflt(const KeyDef& d) const { return DefaultFor(d, reader_, folder_); }

// The default of a key is expanded only when the file does not give a usable value.
int KeyReader::integer(const KeyDef& d, const std::string* raw) const {
    auto fallback = [&] { return static_cast<int>(parseIntOr(dflt(d), 0)); };
    long long parsed = 0;
    const int v = raw && IniFile::parseInteger(*raw, parsed) ? static_cast<int>(parsed) : fallback();
    // Only List rows are range-checked, and a row with minValue above maxValue switches the check
    // off. With a range of 0..3, a stored 7 gives the default, which is not itself checked against
    // the range.
    if (d.form == Form::List && d.minValue <= d.maxValue && (v < d.minValue || v > d.maxValue)) return fallback();
    return v;
}

bool KeyReader::boolean(const KeyDef& d, const std::string* raw) const {
    long long parsed = 0;
    // Any non-zero number counts as true, so a stored 2 reads like 1.
    if (raw && IniFile::parseInteger(*raw, parsed)) return parsed != 0;
    return parseIntOr(dflt(d), 0) != 0;
}

double KeyReader::fractional(const KeyDef& d, const std::string* raw) const {
    double parsed = 0;
    if (raw && IniFile::parseFloat(*raw, parsed)) return parsed;
    double fallback = 0;
    IniFile::parseFloat(dflt(d), fallback);
    return fallback;
}

std::string KeyReader::text(const KeyDef& d, const std::string* raw) const {
    // A key that is present but empty gives an empty text, not the default. Only the file's text
    // is converted to UTF-8; the default is returned as it comes.
    return raw ? text::toUtf8(*raw) : dflt(d);
}

// The lookups by name find the row and the raw text and pass both to the overload above. Loops
// that already hold a row call that overload directly and save the search.
int KeyReader::integer(std::string_view section, std::string_view key) const { return integer(def(section, key), ini_.findRaw(section, key)); }

bool KeyReader::boolean(std::string_view section, std::string_view key) const { return boolean(def(section, key), ini_.findRaw(section, key)); }

double KeyReader::fractional(std::string_view section, std::string_view key) const {
    return fractional(def(section, key), ini_.findRaw(section, key));
}

std::string KeyReader::text(std::string_view section, std::string_view key) const { return text(def(section, key), ini_.findRaw(section, key)); }

std::string KeyReader::stored(std::string_view section, std::string_view key) const {
    // Called only for its exceptions; the row itself is not needed.
    def(section, key);
    return ini_.readRaw(section, key, "");
}

// An empty result has three causes. Nothing stored leaves problem untouched, a key that cannot be
// loaded sets problem, and a value of another installation sets problem and otherKey. otherKey is
// never cleared here, so the caller must start it at false.
std::string KeyReader::unscrambled(std::string_view section, std::string_view key, std::string_view what,
                                   std::string* problem, bool* otherKey) const {
    const std::string st = stored(section, key);
    if (st.empty()) return {};
    std::string scrambleKey, error;
    if (!LoadScrambleKey(folder_, scrambleKey, &error)) {
        if (problem) *problem = "The " + std::string(what) + " in kavox.ini cannot be read: " + error;
        return {};
    }
    // The check is compared before decoding, so text decoded with a different key is not handed
    // out as the password.
    if (CheckNamesOtherKey(ini_.readRaw(section, CheckKeyOf(key), ""), scrambleKey)) {
        if (problem)
            *problem = "The " + std::string(what) + " in kavox.ini cannot be read: it was written with another "
                       "installation's key (the kavox.key of " + folder_ + " is a different one)";
        if (otherKey) *otherKey = true;
        return {};
    }
    return text::toUtf8(DecodeScrambled(st, scrambleKey));
}

namespace {

// Where each row of the object key table lands in a record: the field's kind and its place,
// found once by visiting a record, so reading tens of thousands of objects compares no key names.
enum class FieldKind { Int, Bool, Double, Text };
struct FieldPlace {
    FieldKind kind;
    std::ptrdiff_t offset;  // from the start of the record
};

// Entry i describes row i of ObjectKeys(), and readers index both lists with the same i. The list
// is built on the first call and reused from then on.
const std::vector<FieldPlace>& objectFieldPlaces() {
    static const std::vector<FieldPlace> places = [] {
        std::vector<FieldPlace> out;
        ObjectRecord probe;
        const auto* base = reinterpret_cast<const char*>(&probe);
        for (const KeyDef& d : ObjectKeys()) {
            // The offset stays -1 when no field belongs to the key. The entry is still added to
            // keep the indexes aligned, and users of the list skip it.
            FieldPlace place{FieldKind::Int, -1};
            visitObjectField(probe, d.key, [&](auto& field) {
                using T = std::decay_t<decltype(field)>;
                // The distance from the start of the probe is the same in every ObjectRecord, so
                // it can be applied to any other record.
                place.offset = reinterpret_cast<const char*>(&field) - base;
                // Whatever is not int, bool or double is later accessed as std::string. A record
                // field of a further type needs its own kind here and in both switches that use
                // it.
                if constexpr (std::is_same_v<T, int>) place.kind = FieldKind::Int;
                else if constexpr (std::is_same_v<T, bool>) place.kind = FieldKind::Bool;
                else if constexpr (std::is_same_v<T, double>) place.kind = FieldKind::Double;
                else place.kind = FieldKind::Text;
            });
            out.push_back(place);
        }
        return out;
    }();
    return places;
}

// T must be the field's real type, as nothing checks the cast. The callers pick it from
// place.kind, which was recorded together with the offset.
template <class T>
T& fieldAt(ObjectRecord& o, std::ptrdiff_t offset) {
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(&o) + offset);
}

template <class T>
const T& fieldAt(const ObjectRecord& o, std::ptrdiff_t offset) {
    return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(&o) + offset);
}

}  // namespace

namespace {

ObjectRecord readObjectFields(const KeyReader& r, const IniFile::SectionKeys& sec) {
    ObjectRecord o;
    const auto keys = ObjectKeys();
    const auto& places = objectFieldPlaces();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const KeyDef& d = keys[i];
        const FieldPlace& place = places[i];
        // Fields whose key this reader does not use keep the initial values of ObjectRecord.
        if (!d.defaults[static_cast<std::size_t>(r.reader())] || place.offset < 0) continue;
        switch (place.kind) {
            case FieldKind::Int: fieldAt<int>(o, place.offset) = r.integer(d, sec.findRaw(d.key)); break;
            case FieldKind::Bool: fieldAt<bool>(o, place.offset) = r.boolean(d, sec.findRaw(d.key)); break;
            case FieldKind::Double: fieldAt<double>(o, place.offset) = r.fractional(d, sec.findRaw(d.key)); break;
            case FieldKind::Text: fieldAt<std::string>(o, place.offset) = r.text(d, sec.findRaw(d.key)); break;
        }
    }
    return o;
}

}  // namespace

const ObjectRecord& KeyReader::missingObject() const {
    // Reading against an empty section gives every field its default. The record is built once and
    // kept, so a Count naming thousands of missing sections expands the defaults a single time.
    if (!missingObject_) missingObject_ = std::make_shared<const ObjectRecord>(readObjectFields(*this, {}));
    return *missingObject_;
}

// A missing section is not an error: the caller gets a copy of the default record, and the
// numbering of later objects does not shift.
ObjectRecord ReadObject(const KeyReader& r, int n) {
    const IniFile::SectionKeys sec = r.file().sectionKeys(ObjectSection(n));
    return sec.empty() ? r.missingObject() : readObjectFields(r, sec);
}

namespace {

// N of a line key "<prefix>N" as the reader's lookup of the printed name finds it (letters in any
// case, N without a leading zero, 1..kKavoLineCount); 0 for any other key.
int lineOfKey(std::string_view key, std::string_view prefix) {
    if (!matchesNumbered(key, prefix)) return 0;
    const std::string_view digits = key.substr(prefix.size());
    if (digits.size() > 3 || digits.front() == '0') return 0;
    int n = 0;
    for (char c : digits) n = n * 10 + (c - '0');
    return n <= kKavoLineCount ? n : 0;
}

}  // namespace

void ReadKavoLineKeys(const KeyReader& r, std::array<int, kKavoLineCount>& speed,
                      std::array<int, kKavoLineCount>& interval) {
    // A null raw text yields the default, so all lines are preset and the single pass below only
    // has to touch those with a key. That replaces two lookups per line.
    speed.fill(r.integer(kKavoSpeed, nullptr));
    interval.fill(r.integer(kKavoInterval, nullptr));
    std::array<bool, kKavoLineCount> speedFound{}, intervalFound{};  // the first of a name counts
    r.file().sectionKeys("Kavo").forEachKey([&](std::string_view key, const std::string& value) {
        // Line n is stored at n - 1. A second KavoPortSpeed3 fails this test and goes to the other
        // branch, where its prefix does not match, so it is ignored. The first one counts even
        // when its text is unusable, and the line then gets the default.
        if (const int n = lineOfKey(key, "KavoPortSpeed"); n && !speedFound[n - 1]) {
            speedFound[n - 1] = true;
            speed[n - 1] = r.integer(kKavoSpeed, &value);
        } else if (const int m = lineOfKey(key, "KavoPortInterval"); m && !intervalFound[m - 1]) {
            intervalFound[m - 1] = true;
            interval[m - 1] = r.integer(kKavoInterval, &value);
        }
    });
}

// ---------------------------------------------------------------------------------------------
// The configurator's view

KavoxIni::KavoxIni() : values(GlobalKeys().size()) {
    // These are the values BuildImage compares with, so a line nobody touched writes no key.
    kavoPortSpeed.fill(kDefaultKavoSpeedBaud);
    kavoPortInterval.fill(kDefaultKavoIntervalMs);
}

// The reference is to the stored element, so assigning through it changes the configuration. An
// unknown name throws instead of adding a key.
std::string& KavoxIni::value(std::string_view section, std::string_view key) {
    const int i = FindGlobalKey(section, key);
    if (i < 0) throw KeyTableError("kavox.ini has no key [" + std::string(section) + "] " + std::string(key));
    return values[static_cast<std::size_t>(i)];
}

const std::string& KavoxIni::value(std::string_view section, std::string_view key) const {
    // The other overload only searches and returns a reference, so nothing is modified through the
    // cast, and the result is const again.
    return const_cast<KavoxIni*>(this)->value(section, key);
}

int KavoxIni::integer(std::string_view section, std::string_view key) const {
    // An empty or unparsable value gives 0 here, not the default of the key.
    return static_cast<int>(parseIntOr(value(section, key), 0));
}

double KavoxIni::fractional(std::string_view section, std::string_view key) const {
    double v = 0;
    IniFile::parseFloat(value(section, key), v);
    return v;
}

void KavoxIni::setInteger(std::string_view section, std::string_view key, long long v) {
    // Values are held as text whatever their form, which lets one vector mirror the whole key
    // table. Numbers are converted on each access.
    value(section, key) = std::to_string(v);
}

void KavoxIni::setFractional(std::string_view section, std::string_view key, double v) {
    value(section, key) = IniFile::formatFloat(v);
}

KavoxIni NewConfig(std::string_view folder) {
    KavoxIni cfg;
    const auto keys = GlobalKeys();
    for (std::size_t i = 0; i < keys.size(); ++i) cfg.values[i] = NewValueOf(keys[i], folder);
    return cfg;
}

// Walks the global table in order and inserts the variable parts when it meets certain rows: the
// line keys at [Kavo] AutoDK, the operator sections at [PINDAR] Use. Removing or renaming either
// row would drop those parts from the file. scrambleKey may be empty when no password has to be
// encoded.
IniFile BuildImage(const KavoxIni& cfg, std::string_view scrambleKey) {
    IniFile ini;
    const auto keys = GlobalKeys();
    char name[40];
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const KeyDef& d = keys[i];
        if (!d.newValue) continue;  // a key the configurator never writes
        const std::string_view sec = d.section;
        // Line keys open [Kavo], speed before interval, each only when not the default.
        if (sec == "Kavo" && std::string_view(d.key) == "AutoDK") {
            // A key left out is read back with the default of kKavoSpeed or kKavoInterval, so the
            // two constants compared here must agree with those rows.
            for (int n = 1; n <= kKavoLineCount; ++n) {
                if (cfg.kavoPortSpeed[n - 1] != kDefaultKavoSpeedBaud) {
                    std::snprintf(name, sizeof name, "KavoPortSpeed%d", n);
                    ini.writeInteger("Kavo", name, cfg.kavoPortSpeed[n - 1]);
                }
                if (cfg.kavoPortInterval[n - 1] != kDefaultKavoIntervalMs) {
                    std::snprintf(name, sizeof name, "KavoPortInterval%d", n);
                    ini.writeInteger("Kavo", name, cfg.kavoPortInterval[n - 1]);
                }
            }
        }
        // The operator sections follow [OPERATORS] (whatever its Use says).
        if (sec == "PINDAR" && std::string_view(d.key) == "Use") {
            const int count = std::clamp(cfg.operators.Count, 0, operators::kMaxOperators);
            for (int k = 0; k < count; ++k) {
                const auto& op = cfg.operators.Operators[static_cast<std::size_t>(k)];
                const std::string osec = OperatorSection(k);
                // The order must follow the rows of OperatorKeys(), because fields are matched to
                // rows by index. The kept values passed below matter only to the scrambled row.
                const std::string* fields[] = {&op.FN, &op.N1, &op.N2, &op.PW};
                for (std::size_t f = 0; f < OperatorKeys().size(); ++f)
                    writeValue(ini, osec, OperatorKeys()[f], *fields[f], scrambleKey, op.PWKept, op.PWKeptCheck);
            }
        }
        // The two counts always follow the lists they count.
        if (sec == "OPERATORS" && std::string_view(d.key) == "Count")
            ini.writeInteger(sec, d.key, std::clamp(cfg.operators.Count, 0, operators::kMaxOperators));
        else if (sec == "TREE" && std::string_view(d.key) == "Count")
            ini.writeInteger(sec, d.key, static_cast<long long>(cfg.objects.size()));
        else
            writeValue(ini, std::string(sec), d, cfg.values[i], scrambleKey,
                       d.form == Form::Scrambled ? cfg.keptMysqlPassword : std::string(),
                       d.form == Form::Scrambled ? cfg.keptMysqlPasswordCheck : std::string());
    }
    // [TREE] Count was written from values; the object sections follow in tree order.
    const auto objectKeys = ObjectKeys();
    const auto& places = objectFieldPlaces();
    std::vector<bool> iconKey;
    // Worked out once per key so that the loop over all objects compares no names.
    for (const KeyDef& d : objectKeys) iconKey.push_back(std::string_view(d.key).starts_with("Icon"));
    for (std::size_t n = 1; n <= cfg.objects.size(); ++n) {
        const ObjectRecord& o = cfg.objects[n - 1];
        const std::string sec = ObjectSection(static_cast<int>(n));
        for (std::size_t i = 0; i < objectKeys.size(); ++i) {
            const KeyDef& d = objectKeys[i];
            const FieldPlace& place = places[i];
            if (!d.newValue || place.offset < 0) continue;
            switch (place.kind) {
            case FieldKind::Int: ini.writeInteger(sec, d.key, fieldAt<int>(o, place.offset)); break;
            case FieldKind::Bool: ini.writeBool(sec, d.key, fieldAt<bool>(o, place.offset)); break;
            case FieldKind::Double: ini.writeFloat(sec, d.key, fieldAt<double>(o, place.offset)); break;
            case FieldKind::Text: {
                const std::string& field = fieldAt<std::string>(o, place.offset);
                // An empty icon path writes no key at all, while any other empty text is written
                // as an empty value.
                if (!iconKey[i] || !field.empty()) ini.writeString(sec, d.key, field);
                break;
            }
            }
        }
    }
    return ini;
}

bool SaveConfig(const KavoxIni& cfg, const std::string& path, const std::string& keyFolder,
                std::string* error) {
    // Only a password entered or successfully read needs the key. One that is merely kept is
    // written back raw, so such a file can be saved without a usable key.
    bool needKey = !cfg.value("MYSQL", "Password").empty();
    for (int k = 0; k < std::clamp(cfg.operators.Count, 0, operators::kMaxOperators) && !needKey; ++k)
        needKey = !cfg.operators.Operators[static_cast<std::size_t>(k)].PW.empty();
    std::string key;
    // This returns before anything is written, so a failure to get the key leaves the existing
    // file as it was.
    if (needKey && !EnsureScrambleKey(keyFolder, key, error)) return false;
    // The mode lets only the owner read and write the file, which may hold passwords.
    return BuildImage(cfg, key).save(path, error, 0600);
}

// The returned configuration is filled even when error is set; error speaks only of passwords that
// could not be read. They come back empty, with their stored form kept beside them.
KavoxIni ReadConfig(const IniFile& ini, std::string_view folder, std::string_view scrambleKey,
                    std::string* error) {
    KavoxIni cfg;
    const KeyReader r(ini, Reader::Setup, std::string(folder));
    bool keyMissing = false, otherKey = false;
    // A value the key cannot read is kept as stored, with its check, for the save.
    auto descramble = [&](const std::string& section, const char* key, std::string& kept,
                          std::string& keptCheck) -> std::string {
        // An empty result with kept filled is the state writeValue recognises as a password to
        // preserve. With nothing stored, kept stays empty too, and a save writes an empty
        // password.
        const std::string st = r.stored(section, key);
        if (st.empty()) return {};
        const std::string check = ini.readRaw(section, CheckKeyOf(key), "");
        // The missing key is tested first, because no check can be compared without one.
        if (scrambleKey.empty())
            keyMissing = true;
        else if (CheckNamesOtherKey(check, scrambleKey))
            otherKey = true;
        else
            return text::toUtf8(DecodeScrambled(st, scrambleKey));
        kept = st;
        keptCheck = check;
        return {};
    };
    const auto keys = GlobalKeys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const KeyDef& d = keys[i];
        if (!d.defaults[static_cast<std::size_t>(Reader::Setup)]) {
            cfg.values[i] = NewValueOf(d, folder);  // written as a constant, never read back
            continue;
        }
        // The row in hand is the one a lookup of its names finds (each names one key of the table).
        const std::string* raw = ini.findRaw(d.section, d.key);
        switch (d.form) {
        case Form::Integer:
        case Form::List:
        // Booleans are held as their number, so a stored 5 stays "5" until writeValue reduces it
        // to true or false.
        case Form::Boolean: cfg.values[i] = std::to_string(r.integer(d, raw)); break;
        case Form::Fractional: cfg.values[i] = IniFile::formatFloat(r.fractional(d, raw)); break;
        case Form::Text: cfg.values[i] = r.text(d, raw); break;
        case Form::Scrambled:
            // There is one kept pair for the whole global table, so it can serve only one
            // scrambled row. A second one would need its own pair here and in BuildImage.
            cfg.values[i] = descramble(d.section, d.key, cfg.keptMysqlPassword, cfg.keptMysqlPasswordCheck);
            break;
        }
    }
    ReadKavoLineKeys(r, cfg.kavoPortSpeed, cfg.kavoPortInterval);
    const int count = std::clamp(r.integer("OPERATORS", "Count"), 0, operators::kMaxOperators);
    // Only the value 1 enables the operators; other numbers count as off, unlike an ordinary
    // boolean key.
    cfg.operators.Enabled = r.integer("OPERATORS", "Use") == 1;
    cfg.operators.Count = count;
    for (int k = 0; k < count; ++k) {
        auto& op = cfg.operators.Operators[static_cast<std::size_t>(k)];
        const std::string sec = OperatorSection(k);
        op.FN = r.text(sec, "FN");
        op.N1 = r.text(sec, "N1");
        op.N2 = r.text(sec, "N2");
        op.PW = descramble(sec, "PW", op.PWKept, op.PWKeptCheck);
    }
    // The loop above stored Count as the file gave it. This replaces it with the clamped number,
    // so a Count of -3 becomes 0 and agrees with the list.
    cfg.setInteger("OPERATORS", "Count", count);
    const int objects = std::clamp(r.integer("TREE", "Count"), 0, kMaxObjects);
    cfg.objects.reserve(static_cast<std::size_t>(objects));
    // Missing sections are added as default records, which keeps Obj_n at objects[n - 1].
    for (int n = 1; n <= objects; ++n) cfg.objects.push_back(ReadObject(r, n));
    // The two flags cannot both be set, since the key is either empty or present for the whole
    // call.
    if (keyMissing && error)
        *error = "kavox.key is missing or unreadable: the stored passwords cannot be read";
    else if (otherKey && error)
        *error = "the stored passwords were written with another installation's key: this kavox.key cannot read them";
    return cfg;
}

// Brings a few values into the range the configurator works with, in place. A Version of 3 becomes
// 1, an Interval of 30 becomes 50 while 80 stays, and an AutoDkPeriod of 3 becomes 10 while 0
// stays 0.
void ApplySetupAdjustments(KavoxIni& cfg, std::string_view folder) {
    if (cfg.integer("ULMEN", "Version") != 2) cfg.setInteger("ULMEN", "Version", 1);
    if (cfg.integer("ADAM4068", "Interval") < 50) cfg.setInteger("ADAM4068", "Interval", 50);
    if (cfg.integer("LOMARMTV", "AutoDkPeriod") != 0) cfg.setInteger("LOMARMTV", "AutoDkPeriod", 10);
    if (cfg.integer("OPERATORS", "Use") != 1) cfg.setInteger("OPERATORS", "Use", 0);
    // No separator is added, so folder must end with one: "/data/" gives "/data/Backup".
    if (cfg.value("BACKUP", "BackupPath").empty()) cfg.value("BACKUP", "BackupPath") = std::string(folder) + "Backup";
}

}  // namespace kavox::ini
