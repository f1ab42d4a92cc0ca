// kavox.ini as a whole: a typed key reader with each program's defaults, and the configurator's
// view of the file (every key it writes) with its whole-file writer and reader.
//
// Texts cross this interface as UTF-8; on disk they are Windows-1251. Scrambled values are kept
// in clear in the configurator's view and scrambled with the installation key (kavox.key) on
// writing; the stored form is the raw scrambled bytes or, when those would not survive a line of
// the file, "hex:" followed by two hex digits per byte.
#pragma once

#include "common/inifile.h"
#include "common/kavoxini/keytable.h"
#include "common/operators/operatorlist.h"

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kavox::ini {

inline constexpr const char* kConfigFileName = "kavox.ini";
// Largest [TREE] Count any reader follows; a larger count (a damaged file) is cut to it, so a
// single bad number cannot make a reader build millions of default objects.
inline constexpr int kMaxObjects = 200000;
// Numbered section names: Operator_0.., Obj_1.. (decimal, no leading zeros).
std::string OperatorSection(int k);
std::string ObjectSection(int n);

// Raised when code asks a reader for a key that program does not read (a drift between the
// program and the key table).
struct KeyTableError : std::logic_error {
    using std::logic_error::logic_error;
};

struct ObjectRecord;

// Reads values with the defaults of one program. A missing key, or a value that does not parse in
// the key's form, gives that program's default; a list position outside its list gives the default.
class KeyReader {
public:
    // folder: the program folder (with '/') that replaces {folder} in defaults.
    KeyReader(const IniFile& ini, Reader reader, std::string folder = {});

    int integer(std::string_view section, std::string_view key) const;  // Integer, List, Boolean
    bool boolean(std::string_view section, std::string_view key) const;
    double fractional(std::string_view section, std::string_view key) const;
    std::string text(std::string_view section, std::string_view key) const;  // UTF-8
    // Stored Windows-1251 bytes of a scrambled key, as in the file (default: empty).
    std::string stored(std::string_view section, std::string_view key) const;
    // The clear text (UTF-8) of a scrambled key, unscrambled with the installation's key of the
    // reader's folder; empty when nothing is stored. When that key cannot be read, or the value's
    // check says it was written with another installation's key: empty, and *problem (when given)
    // says "The <what> in kavox.ini cannot be read: <reason>"; *otherKey (when given) is set in
    // the second case.
    std::string unscrambled(std::string_view section, std::string_view key, std::string_view what,
                            std::string* problem, bool* otherKey = nullptr) const;

    // The same reads of a value already found in the file (raw: its bytes, nullptr when missing)
    // for a row of the key table.
    int integer(const KeyDef& d, const std::string* raw) const;
    bool boolean(const KeyDef& d, const std::string* raw) const;
    double fractional(const KeyDef& d, const std::string* raw) const;
    std::string text(const KeyDef& d, const std::string* raw) const;

    const IniFile& file() const { return ini_; }
    Reader reader() const { return reader_; }

    // The record ReadObject gives for an object whose section is missing or holds no key (every
    // key its default), made once: a tree count beyond the sections costs a copy per object.
    const ObjectRecord& missingObject() const;

private:
    const KeyDef& def(std::string_view section, std::string_view key) const;
    std::string dflt(const KeyDef& d) const;

    const IniFile& ini_;
    Reader reader_;
    std::string folder_;
    mutable std::shared_ptr<const ObjectRecord> missingObject_;
};

// Whether bytes read from a kavox.ini can be a configuration at all: a text editor's byte-order
// mark (UTF-8 or UTF-16) at the start, a NUL byte anywhere, or no "[section]" line mean it is not
// (it was saved in another encoding, or is not a text file). *why (when given) names the reason.
bool IsConfigurationImage(std::string_view bytes, std::string* why = nullptr);
// The same test, telling which fault it found (programs word it for their users).
enum class ImageFault { None, ByteOrderMark, NulByte, NoSection };
ImageFault ConfigurationImageFault(std::string_view bytes);

// Reads the kavox.ini at path into ini when it can be read and is a configuration. False, with
// "<path> cannot be read" or "<path> is not a configuration: <reason>" in *problem (when given),
// and ini left as it was, otherwise. *bytes (when given) receives the file's bytes.
bool ReadConfigurationFile(const std::string& path, IniFile& ini, std::string* problem = nullptr,
                           std::string* bytes = nullptr);

// The key beside a scrambled key that holds its value's key check ("PasswordCheck", "PWCheck"):
// written right after the value whenever one is stored, read by every reader that unscrambles.
std::string CheckKeyOf(std::string_view key);

// The raw scrambled bytes of a stored value (the hex: form undone; other values as they are).
std::string StoredToScrambled(std::string_view stored);

// One Obj_%d section. Start values are those of a new object in the configurator.
struct ObjectRecord {
    int Type = 0;                       // object type code
    int Num1 = 0, Num2 = 0, Num3 = 0;   // address numbers (meaning per type)
    int Level = 0;                      // depth in the tree, 1 directly under the root
    std::string Name;                   // at most 25 characters
    bool IconVisible = false;           // icon shown on the site plan
    int X = 40, Y = 40;                 // plan position, pixels
    std::array<std::string, 8> IconPath;  // Icon1Path..Icon8Path; written only when not empty
    bool DK = true;                     // takes part in the remote test
    bool Tordal = false;                // a Quarn protection device belongs to the object
    bool Metka = false;                 // guard-tour marks
    bool Hodan = false;                 // sensor of a Hodan detector flank
    int AdamOff = 0;                    // switch-off delay code (type 7) / model (type 1)
    bool AlarmMsgOn = false;            // alarms open a pop-up
    bool ConnectBlock = false;          // communication block
    int OutType = 0;                    // detector model for events; type 32: stream number
    int PindarKk = 0, PindarNn = 0;     // pindar_kk, pindar_nn
    std::string Description;            // at most 50 characters
    double Lat = 0.0, Lon = 0.0;        // lan, lon (degrees)
    bool UdpUse = false;                // reached over UDP
    std::string UdpAddress;             // key UdpAdress
    int UdpPort = 950;                  // key UpdPort
    // Guard-tour keys Metka1Time_0 .. Metka4Time_1, MetkaDopuskTime_0, MetkaDopuskTime_1 (never
    // written by the configurator; read by the server only).
    std::array<int, 10> Marks{0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
};

// Reads every key of section Obj_n that the reader reads into a record (other fields keep the
// record's start values, except that a key the reader reads and finds missing takes its default).
ObjectRecord ReadObject(const KeyReader& r, int n);
// The Kavo line keys of [Kavo] as integer() reads each of KavoPortSpeed<N> and
// KavoPortInterval<N> (N = 1..kKavoLineCount, at N - 1): the keys the file holds are walked once,
// every other line gets the default, so a file without line keys costs no lookups.
void ReadKavoLineKeys(const KeyReader& r, std::array<int, kKavoLineCount>& speed,
                      std::array<int, kKavoLineCount>& interval);

// The configurator's view of the whole file.
struct KavoxIni {
    KavoxIni();

    // Fixed-section values in GlobalKeys() order, as text (UTF-8; integers in decimal, fractions
    // with '.', scrambled keys in clear). Keys never written stay empty.
    std::vector<std::string> values;
    std::array<int, kKavoLineCount> kavoPortSpeed{};     // baud of line N at N - 1
    std::array<int, kKavoLineCount> kavoPortInterval{};  // ms of line N at N - 1
    operators::TSysOperatorList operators;               // passwords in clear
    // [MYSQL] Password as stored in the file when this installation's key cannot read it (no key,
    // or the value's check names another key; the clear value then empty), and its check as
    // stored: both written back unchanged while the clear value stays empty. The operators keep
    // theirs in PWKept and PWKeptCheck.
    std::string keptMysqlPassword;
    std::string keptMysqlPasswordCheck;
    std::vector<ObjectRecord> objects;                   // tree order, without the root

    std::string& value(std::string_view section, std::string_view key);
    const std::string& value(std::string_view section, std::string_view key) const;
    int integer(std::string_view section, std::string_view key) const;
    double fractional(std::string_view section, std::string_view key) const;
    void setInteger(std::string_view section, std::string_view key, long long v);
    void setFractional(std::string_view section, std::string_view key, double v);
};

// The state right after New for a configurator in program folder folder (with '/').
KavoxIni NewConfig(std::string_view folder);

// The whole file in write order. scrambleKey is needed only when a scrambled value is not empty;
// each stored value is followed by its key check. A kept stored password is written as it was read,
// with the check it was read with (none when it had none).
IniFile BuildImage(const KavoxIni& cfg, std::string_view scrambleKey);

// Writes the whole file at path (a new file 0600, an existing one replaced keeping its mode). The
// scrambling key is taken from keyFolder, and created there when missing and needed.
bool SaveConfig(const KavoxIni& cfg, const std::string& path, const std::string& keyFolder,
                std::string* error = nullptr);

// The configurator's reading of a file image (reader Setup, its defaults, no adjustments).
// Scrambled values are descrambled with scrambleKey; when the key is empty and a value is not, or
// the value's check names another key, the value stays empty (kept as stored) and *error says so.
// A value without a check (a file written before checks) is descrambled as it always was.
KavoxIni ReadConfig(const IniFile& ini, std::string_view folder, std::string_view scrambleKey,
                    std::string* error = nullptr);

// The configurator's own adjustments of values it has read: a block-line version other than 2
// becomes 1, a relay-module interval below 50 ms becomes 50, a camera remote-test period other
// than 0 becomes 10, an operators choice other than 1 becomes 0, and an empty backup folder
// becomes the program folder followed by Backup.
void ApplySetupAdjustments(KavoxIni& cfg, std::string_view folder);

}  // namespace kavox::ini
