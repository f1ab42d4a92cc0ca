// Default texts of the interface language file lang1.ini and the writer of the default file.
//
// One table (lang1_defaults.txt, compiled in) holds every text: the texts the default file gets,
// in the order the writer sets them, and the few built-in defaults of single programs that differ
// from the file's text or name a key the file lacks. The writer and each program's reader take
// their defaults from here, so the two can only differ where the table says so.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kavox::lang {

// File name of the language file in the program folder.
inline constexpr char kLangFileName[] = "lang1.ini";

// Program names as the table spells them in "program:Key=Text" rows.
inline constexpr char kProgramServer[] = "wardcore";
inline constexpr char kProgramJournal[] = "wardlog";
inline constexpr char kProgramSetup[] = "wardsetup";

// One setting of the default file (UTF-8).
struct LangEntry {
    std::string section;
    std::string key;
    std::string text;
};

// The settings of the default file in the writer's order, a key set twice included twice
// (345 settings giving 343 keys in 14 sections).
const std::vector<LangEntry>& DefaultFileEntries();

// A program's built-in default for a key: its own text where the table gives one, else the text
// the default file gets (the last setting of a key set twice); empty when the table has neither.
// Section, key and program are matched exactly.
std::string DefaultText(std::string_view program, std::string_view section, std::string_view key);

// Whether DefaultText finds a text for the key.
bool HasDefaultText(std::string_view program, std::string_view section, std::string_view key);

// The complete default file as Windows-1251 bytes with CR LF line ends: every section in table
// order, its keys in the order first set, an empty line after each section.
std::string DefaultFileBytes();

// Writes the complete default file to path (whole, through a temporary file and a rename).
// False, with *error filled when given, when it cannot be written.
bool WriteLangDefaults(const std::string& path, std::string* error = nullptr);

// Whether anything (file, folder, link) exists under path; a file that exists is never rewritten,
// even when it is empty or damaged.
bool LangFileExists(const std::string& path);

// Start-up rule: writes the default file when none exists. *written (when given) tells whether it
// did. False only when the file was missing and could not be written.
bool WriteLangFileIfMissing(const std::string& path, bool* written = nullptr, std::string* error = nullptr);

// ProgramFolder() + "lang1.ini".
std::string LangFilePath();

}  // namespace kavox::lang
