// The key table of kavox.ini: every section and key in the order the configurator writes them,
// the form of each value, its range, the value a new configuration gets, and the default each
// program uses when the key is missing. Writer and readers of every program go through it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace kavox::ini {

// How a value stands in the file.
enum class Form {
    Integer,     // decimal; read also as 0x.. or $..
    Boolean,     // "1" / "0"; read as an integer, non-zero is true
    Fractional,  // written with '.', read with '.' or ','
    Text,        // as is, stripped
    Scrambled,   // ScramblePassword bytes, or "hex:" and two hex digits per byte
    List,        // zero-based list position; a value outside the list reads as the default
};

// The programs that read the file.
enum class Reader { Core = 0, Setup = 1, Log = 2, Map = 3 };
inline constexpr std::size_t kReaderCount = 4;

// Placeholder in a value or default for the program folder (with its trailing '/').
inline constexpr std::string_view kFolderToken = "{folder}";

struct KeyDef {
    const char* section;  // section name as written
    const char* key;      // key name as written
    Form form;
    int minValue;         // range of the value (list: first and last position); min > max: none
    int maxValue;
    const char* newValue;                 // value written right after New; nullptr: never written
    const char* defaults[kReaderCount];   // per Reader; nullptr: that program does not read it
};

// Keys of the fixed sections in write order (INTEGRATION DevLine after the PINDAR keys, so it
// ends up last in its section). Keys that are never written close their section's rows.
std::span<const KeyDef> GlobalKeys();

// Keys of an Obj_%d section in write order; Icon%dPath only when not empty; the ten guard-tour
// keys are never written by the configurator (the server writes them back at close).
std::span<const KeyDef> ObjectKeys();

// Keys of an Operator_%d section in write order.
std::span<const KeyDef> OperatorKeys();

// Kavo line keys KavoPortSpeed%d / KavoPortInterval%d, N = 1..256: written only when not default.
inline constexpr int kKavoLineCount = 256;
inline constexpr int kDefaultKavoSpeedBaud = 4800;
inline constexpr int kDefaultKavoIntervalMs = 50;

// Index of a fixed-section key in GlobalKeys() (names compared without regard to case); -1 when
// the table has no such key.
int FindGlobalKey(std::string_view section, std::string_view key);
// The row of a key in a table; nullptr when absent.
const KeyDef* FindKey(std::span<const KeyDef> table, std::string_view section, std::string_view key);

// The default of a key for a reader, with {folder} replaced by folder; empty when the reader does
// not read the key.
std::string DefaultFor(const KeyDef& def, Reader reader, std::string_view folder = {});
// The value after New, with {folder} replaced; empty for a key never written.
std::string NewValueOf(const KeyDef& def, std::string_view folder = {});

}  // namespace kavox::ini
