/*
 * Holds the rows that describe each configuration key as constant tables and answers questions
 * about them: which row belongs to a section and key, and what text a program or a new
 * configuration starts from. A lookup goes through FindKey, which uses a hash index built on first
 * use for the three built-in tables and a row scan for other spans. The row it returns is then
 * handed to DefaultFor or NewValueOf, which pick one column and put the program folder into it.
 * Values stay text throughout; the form and range columns are only stored here, not applied. The
 * tables are constant and the indexes are not changed once built, so returned row pointers stay
 * valid for the whole run.
 */
#include "common/kavoxini/keytable.h"

#include "common/cp1251.h"

#include <iterator>
#include <unordered_map>

namespace kavox::ini {
namespace {

// Not the same as "": an empty string is a real default or start value, while nullptr marks a
// column that does not apply. DefaultFor and NewValueOf return an empty string for both, so code
// that must tell them apart has to test the pointer in the row.
constexpr const char* N = nullptr;  // not read by that program / never written
// One-letter forms keep each table row on one line. For List rows the two range columns are the
// first and last valid position, so 0, 2 allows the positions 0, 1 and 2.
constexpr Form I = Form::Integer, B = Form::Boolean, F = Form::Fractional, T = Form::Text,
               S = Form::Scrambled, L = Form::List;
// Serves as both the start value and the Core and Setup defaults of the DevLine row. It holds no
// folder placeholder, so expansion leaves it unchanged.
constexpr const char* kDevLinePath = "c:\\Program Files\\DevLine\\Line\\observer.exe";

// Columns: section, key, form, min, max, value after New, defaults {wardcore, wardsetup, wardlog,
// wardmap}. min > max means no range.
constexpr KeyDef kGlobal[] = {
    {"PARAMS", "PlanType", L, 0, 2, "2", {"2", "2", N, N}},
    {"PARAMS", "PlanPath", T, 1, 0, "", {"", "", N, N}},
    {"PARAMS", "SoundType", L, 0, 2, "0", {"0", "0", N, N}},
    {"PARAMS", "AutoStart", L, 0, 1, "0", {"0", "0", N, N}},
    {"PARAMS", "Icon1Path", T, 1, 0, N, {"", "", N, N}},
    {"PARAMS", "Icon2Path", T, 1, 0, N, {"", "", N, N}},
    {"PARAMS", "Icon3Path", T, 1, 0, N, {"", "", N, N}},
    {"PARAMS", "Icon4Path", T, 1, 0, N, {"", "", N, N}},
    {"PARAMS", "Icon5Path", T, 1, 0, N, {"", "", N, N}},
    {"PARAMS", "Icon6Path", T, 1, 0, N, {"", "", N, N}},
    {"PARAMS", "Icon7Path", T, 1, 0, N, {"", "", N, N}},
    {"PARAMS", "Icon8Path", T, 1, 0, N, {"", "", N, N}},
    // Kavo: the line keys KavoPortSpeed%d / KavoPortInterval%d come first (see kKavoLineCount).
    {"Kavo", "AutoDK", L, 0, 4, "0", {"0", "0", N, N}},
    {"Kavo", "Ul", F, 0, 5, "0", {"0", "0", N, N}},
    {"Kavo", "Uh", F, 0, 5, "5", {"5", "5", N, N}},
    {"Kavo", "BrisaDirectionInterval", I, 1, 100, "20", {"20", "20", N, N}},
    {"Kavo", "BrisaPauseInterval", I, 1, 0, N, {"5", N, N, N}},
    {"ULMEN", "Version", I, 1, 2, "2", {"2", "2", N, "2"}},
    {"ULMEN", "UlmenM_PortNum1", I, 0, 99, "0", {"0", "0", N, N}},
    {"ULMEN", "UlmenM_Interval1", I, 50, 10000, "1500", {"1500", "1500", N, N}},
    {"ULMEN", "UlmenM_MaxErrCnt1", I, 1, 10, "2", {"2", "2", N, N}},
    {"ULMEN", "UlmenM_PortNum2", I, 0, 99, "0", {"0", "0", N, N}},
    {"ULMEN", "UlmenM_Interval2", I, 50, 10000, "1500", {"1500", "1500", N, N}},
    {"ULMEN", "UlmenM_MaxErrCnt2", I, 1, 10, "2", {"2", "2", N, N}},
    {"ULMEN", "UlmenM_PortNum3", I, 0, 99, "0", {"0", "0", N, N}},
    {"ULMEN", "UlmenM_Interval3", I, 50, 10000, "1500", {"1500", "1500", N, N}},
    {"ULMEN", "UlmenM_MaxErrCnt3", I, 1, 10, "2", {"2", "2", N, N}},
    {"ULMEN", "UlmenM_PortNum4", I, 0, 99, "0", {"0", "0", N, N}},
    {"ULMEN", "UlmenM_Interval4", I, 50, 10000, "1500", {"1500", "1500", N, N}},
    {"ULMEN", "UlmenM_MaxErrCnt4", I, 1, 10, "2", {"2", "2", N, N}},
    {"ULMEN", "UlmenAutoDkUse", B, 1, 0, "0", {"0", "0", N, N}},
    {"ULMEN", "UlmenFixNewWarning", I, 0, 1, "0", {"0", "0", N, N}},
    {"ULMEN", "UlmenM_PortSpeed", I, 1, 0, "4800", {"19200", N, N, N}},
    {"LOMARMTV", "Use", L, 0, 3, "0", {"0", "0", N, N}},
    {"LOMARMTV", "Name", T, 1, 0, "localhost", {N, "localhost", N, N}},
    {"LOMARMTV", "Port", I, 0, 9999, "1972", {"1971", "1972", N, N}},
    {"LOMARMTV", "Port2", I, 0, 9999, "1974", {N, "1974", N, N}},
    {"LOMARMTV", "KeepAliveInterval", I, 20, 40, "20", {"20", "20", N, N}},
    {"LOMARMTV", "ThermostatUse", L, 0, 1, "0", {N, "0", N, N}},
    {"LOMARMTV", "dtInfoToJpg", L, 0, 1, "0", {N, "0", N, N}},
    {"LOMARMTV", "AutoDkPeriod", I, 0, 10, "10", {N, "0", N, N}},
    {"INTEGRATION", "Use", L, 0, 1, "0", {"0", "0", "0", N}},
    {"INTEGRATION", "Host", T, 1, 0, "localhost", {N, "localhost", N, N}},
    {"INTEGRATION", "Port", I, 0, 9999, "1973", {"1973", "1973", N, N}},
    {"INTEGRATION", "Port2", I, 0, 9999, "1976", {N, "1976", "1976", N}},
    {"INTEGRATION", "KeepAliveInterval", I, 5, 30, "10", {"10", "10", "10", N}},
    {"MYSQL", "Use", L, 0, 1, "0", {"0", "0", N, N}},
    {"MYSQL", "Host", T, 1, 0, "localhost", {"localhost", "", "", N}},
    {"MYSQL", "Port", I, 0, 9999, "3306", {"3306", "3306", "3306", N}},
    {"MYSQL", "Login", T, 1, 0, "", {"", "", "", N}},
    {"MYSQL", "Password", S, 1, 0, "", {"", "", "", N}},
    {"MYSQL", "DbName", T, 1, 0, "", {"", "", "", N}},
    {"MYSQL", "Mode", L, 0, 1, "0", {N, "0", N, N}},
    {"MYSQL", "P1", B, 1, 0, "0", {"0", "0", N, N}},
    {"MYSQL", "P2", B, 1, 0, "0", {"0", "0", N, N}},
    {"MYSQL", "AutoDbStart", B, 1, 0, "0", {"0", "0", N, N}},
    {"MYSQL", "AutoDbStartHour", I, 0, 23, "0", {"0", "0", N, N}},
    {"MYSQL", "AutoDbStartMinute", I, 0, 59, "0", {"0", "0", N, N}},
    {"LOMAR", "Port", L, 0, 4, "0", {"0", "0", N, N}},
    {"VOSKEL", "Port", L, 0, 99, "0", {"0", "0", N, N}},
    {"ADAM4068", "Port", L, 0, 99, "0", {"0", "0", N, N}},
    {"ADAM4068", "Interval", I, 50, 1000, "100", {"100", "100", N, N}},
    {"ADAM4068", "PortSpeed", I, 1, 0, N, {"9600", N, N, N}},
    {"TABLO", "Port", L, 0, 99, "0", {"0", "0", N, N}},
    {"TABLO", "Blinking", B, 1, 0, "0", {"0", "0", N, N}},
    {"TABLO", "PortSpeed", I, 1, 0, N, {"115200", N, N, N}},
    {"LOMARMULMEN", "SerNum", T, 1, 0, "", {"", "", N, N}},
    {"LOMARMULMEN", "Speed", L, 0, 7, "0", {"0", "0", N, N}},
    {"LOMARMULMEN", "Timeout", I, 5, 1000, "50", {"50", "50", N, N}},
    {"BACKUP", "BackupPath", T, 1, 0, "{folder}Backup", {"{folder}Backup", "", N, N}},
    {"BACKUP", "MaxBdStringCnt", L, 0, 10, "0", {"0", "0", N, N}},
    {"PORT", "Use", I, 0, 1, "0", {N, "0", N, N}},
    {"OPERATORS", "Use", I, 0, 1, "0", {"0", "0", N, N}},
    {"OPERATORS", "Count", I, 0, 1000, "0", {"0", "0", N, N}},
    // Operator_%d sections are written here (OperatorKeys).
    {"PINDAR", "Use", L, 0, 1, "0", {"0", "0", N, N}},
    {"PINDAR", "Host", T, 1, 0, "localhost", {"", "", N, N}},
    {"PINDAR", "Port", I, 0, 9999, "1975", {"1975", "1975", N, N}},
    {"INTEGRATION", "DevLine", T, 1, 0, kDevLinePath, {kDevLinePath, kDevLinePath, N, N}},
    {"TREE", "Count", I, 0, 1 << 30, "0", {"0", "0", "0", "0"}},
    // Obj_%d sections follow (ObjectKeys).
};

// The pattern itself is the section name in these rows. A lookup must pass "Obj_%d" literally; a
// numbered name such as "Obj_1" matches no row.
constexpr const char* kObj = "Obj_%d";
// Values after New are those of a new object record.
constexpr KeyDef kObject[] = {
    {kObj, "Type", I, 1, 0, "0", {"0", "0", "0", "0"}},
    {kObj, "Num1", I, 1, 0, "0", {"0", "0", "0", "0"}},
    {kObj, "Num2", I, 1, 0, "0", {"0", "0", "0", "0"}},
    {kObj, "Num3", I, 1, 0, "0", {"0", "0", "0", "0"}},
    {kObj, "Level", I, 1, 0, "0", {"0", "0", "0", N}},
    {kObj, "Name", T, 1, 0, "", {"", "", "", N}},
    {kObj, "IconVisible", B, 1, 0, "0", {"0", "0", N, "0"}},
    {kObj, "X", I, 1, 0, "40", {"0", "0", N, "10"}},
    {kObj, "Y", I, 1, 0, "40", {"0", "0", N, "10"}},
    {kObj, "Icon1Path", T, 1, 0, "", {"", "", N, ""}},
    {kObj, "Icon2Path", T, 1, 0, "", {"", "", N, ""}},
    {kObj, "Icon3Path", T, 1, 0, "", {"", "", N, ""}},
    {kObj, "Icon4Path", T, 1, 0, "", {"", "", N, ""}},
    {kObj, "Icon5Path", T, 1, 0, "", {"", "", N, ""}},
    {kObj, "Icon6Path", T, 1, 0, "", {"", "", N, ""}},
    {kObj, "Icon7Path", T, 1, 0, "", {"", "", N, ""}},
    {kObj, "Icon8Path", T, 1, 0, "", {"", "", N, ""}},
    {kObj, "DK", B, 1, 0, "1", {"1", "1", N, N}},
    {kObj, "Tordal", B, 1, 0, "0", {"0", "0", N, "0"}},
    {kObj, "Metka", B, 1, 0, "0", {"0", "0", N, N}},
    {kObj, "Hodan", B, 1, 0, "0", {"0", "0", N, N}},
    {kObj, "AdamOff", I, 1, 0, "0", {"0", "0", N, N}},
    {kObj, "AlarmMsgOn", B, 1, 0, "0", {"0", "0", N, N}},
    {kObj, "ConnectBlock", B, 1, 0, "0", {"0", "0", N, "0"}},
    {kObj, "OutType", I, 1, 0, "0", {"0", "0", N, N}},
    {kObj, "pindar_kk", I, 1, 0, "0", {"0", "0", N, N}},
    {kObj, "pindar_nn", I, 1, 0, "0", {"0", "0", N, N}},
    {kObj, "Description", T, 1, 0, "", {"", "", "", N}},
    {kObj, "lan", F, 1, 0, "0", {"0", "0", "0", N}},
    {kObj, "lon", F, 1, 0, "0", {"0", "0", "0", N}},
    {kObj, "UdpUse", B, 1, 0, "0", {"0", "0", N, N}},
    {kObj, "UdpAdress", T, 1, 0, "", {"", "", N, N}},
    {kObj, "UpdPort", I, 1, 0, "950", {"0", "0", N, N}},
    // Guard-tour marks: hour + 1 (0 = unset) and minute of marks 1..4, then the tolerance.
    {kObj, "Metka1Time_0", I, 1, 0, N, {"0", N, N, N}},
    {kObj, "Metka1Time_1", I, 1, 0, N, {"0", N, N, N}},
    {kObj, "Metka2Time_0", I, 1, 0, N, {"0", N, N, N}},
    {kObj, "Metka2Time_1", I, 1, 0, N, {"0", N, N, N}},
    {kObj, "Metka3Time_0", I, 1, 0, N, {"0", N, N, N}},
    {kObj, "Metka3Time_1", I, 1, 0, N, {"0", N, N, N}},
    {kObj, "Metka4Time_0", I, 1, 0, N, {"0", N, N, N}},
    {kObj, "Metka4Time_1", I, 1, 0, N, {"0", N, N, N}},
    {kObj, "MetkaDopuskTime_0", I, 1, 0, N, {"0", N, N, N}},
    {kObj, "MetkaDopuskTime_1", I, 1, 0, N, {"1", N, N, N}},
};

// As with objects, rows are found under this literal pattern and not under a numbered name such as
// "Operator_0".
constexpr const char* kOp = "Operator_%d";
// Only Core and Setup read operators; the Log and Map columns are nullptr in every row. PW is the
// one scrambled value, and its check key has no row here, so looking up "PWCheck" finds nothing.
constexpr KeyDef kOperator[] = {
    {kOp, "FN", T, 1, 0, "", {"", "", N, N}},
    {kOp, "N1", T, 1, 0, "", {"", "", N, N}},
    {kOp, "N2", T, 1, 0, "", {"", "", N, N}},
    {kOp, "PW", S, 1, 0, "", {"", "", N, N}},
};

// The folder is inserted exactly as given, with no separator added, so the caller supplies the
// trailing slash: "{folder}Backup" with "/opt/kavox/" becomes "/opt/kavox/Backup", and with an
// empty folder just "Backup".
std::string expandFolder(const char* value, std::string_view folder) {
    // Must come before the string is built, because constructing std::string from a null pointer
    // is undefined.
    if (!value) return {};
    std::string s(value);
    // Only the first placeholder is replaced; a second one in the same value would stay as literal
    // text.
    const auto p = s.find(kFolderToken);
    if (p != std::string::npos) s.replace(p, kFolderToken.size(), folder);
    return s;
}

}  // namespace

// The spans cover whole static arrays. FindKey recognises a built-in table by this start address
// and length, so a copy of the rows would be searched by the slower scan.
std::span<const KeyDef> GlobalKeys() { return kGlobal; }
std::span<const KeyDef> ObjectKeys() { return kObject; }
std::span<const KeyDef> OperatorKeys() { return kOperator; }

namespace {

// The names of a row, or of a lookup, compared without regard to case.
struct RowName {
    // Views only, nothing is copied. In an index they point at the tables' string literals; in a
    // lookup they point at the caller's text, which is needed only until the search returns.
    std::string_view section, key;
};
// Names that RowNameEqual treats as equal must hash alike, hence the folded hash; a case-sensitive
// one would miss "mysql" against "MYSQL". Multiplying by 31 makes the order of section and key
// count.
struct RowNameHash {
    std::size_t operator()(const RowName& n) const {
        return text::cp1251FoldedHash(n.section) * 31 + text::cp1251FoldedHash(n.key);
    }
};
// Both parts must match, since key names such as Port, Use and Host recur in several sections.
struct RowNameEqual {
    bool operator()(const RowName& a, const RowName& b) const {
        return text::cp1251EqualNoCase(a.section, b.section) && text::cp1251EqualNoCase(a.key, b.key);
    }
};

using KeyIndex = std::unordered_map<RowName, const KeyDef*, RowNameHash, RowNameEqual>;

// The index stores pointers into the table, so the table must outlive it. Because emplace leaves
// an existing entry alone, a duplicate name resolves to the same row the scan in FindKey would
// return.
KeyIndex buildIndex(std::span<const KeyDef> table) {
    KeyIndex index;
    for (const KeyDef& d : table) index.emplace(RowName{d.section, d.key}, &d);  // first row wins
    return index;
}

}  // namespace

// Returns a pointer to the row inside the given table, not to a copy; FindGlobalKey relies on that
// to work out a position. The local statics are initialised on the first call, which the language
// makes safe when several threads arrive together.
const KeyDef* FindKey(std::span<const KeyDef> table, std::string_view section, std::string_view key) {
    // The three tables are indexed once; a caller's own table is searched row by row.
    static const KeyIndex global = buildIndex(kGlobal), object = buildIndex(kObject), op = buildIndex(kOperator);
    // Tables are told apart by the address of their first row, which costs no comparison of
    // contents.
    const KeyIndex* index = table.data() == kGlobal ? &global
                            : table.data() == kObject ? &object
                            : table.data() == kOperator ? &op
                                                        : nullptr;
    // The length must match too, because a shorter span can start at the same row.
    // GlobalKeys().first(12) holds just the PARAMS rows, so a search in it for Kavo AutoDK must
    // fail, although the full index has that key.
    if (index && table.size() == (index == &global ? std::size(kGlobal) : index == &object ? std::size(kObject) : std::size(kOperator))) {
        const auto it = index->find(RowName{section, key});
        // A miss in the index is final: it covers every row of the table, so a scan could find
        // nothing more.
        return it == index->end() ? nullptr : it->second;
    }
    // Reached for a caller's own rows and for part of a built-in table; the cost grows with the
    // number of rows.
    for (const KeyDef& d : table)
        if (text::cp1251EqualNoCase(d.section, section) && text::cp1251EqualNoCase(d.key, key)) return &d;
    return nullptr;
}

// The result is also the position in KavoxIni::values, which follows the same row order. The
// numbered Kavo line keys have no rows, so they give -1, which must be tested before indexing.
int FindGlobalKey(std::string_view section, std::string_view key) {
    const KeyDef* d = FindKey(kGlobal, section, key);
    // The subtraction is valid because the row lies inside kGlobal. For "params" and "soundtype"
    // the third row is found, giving 2.
    return d ? static_cast<int>(d - kGlobal) : -1;
}

// The Reader number is the column index, so the enum order and the column order of the tables must
// change together. For MYSQL Host, Core gets "localhost", Setup and Log get "", and Map also gets
// an empty string because its column is nullptr.
std::string DefaultFor(const KeyDef& def, Reader reader, std::string_view folder) {
    return expandFolder(def.defaults[static_cast<std::size_t>(reader)], folder);
}

// The start value is separate from Setup's default for a missing key and may differ: UpdPort
// starts at "950" in a new object, but reads as "0" when the key is absent.
std::string NewValueOf(const KeyDef& def, std::string_view folder) { return expandFolder(def.newValue, folder); }

}  // namespace kavox::ini
