// Reading rules of the interface language file, the same for every window program.
//
// The whole file is read once. A missing file reads as empty. Lines are trimmed; empty lines and
// lines beginning with ';' are skipped; "[name]" starts a section; "key=value" is trimmed on both
// sides of the first '='. Sections and keys are matched without regard to letter case. A key that
// is present gives its value, also when the value is empty; a missing section or key gives the
// reader's built-in default. Text crosses this interface as UTF-8; the file is Windows-1251.
#pragma once

#include "common/inifile.h"

#include <string>
#include <string_view>

namespace kavox::lang {

class LangFile {
public:
    enum class Status {
        Read,        // the file was read (it may still be empty or damaged)
        Missing,     // no file: every key gives its default
        Unreadable,  // something exists under the path but cannot be read as a file
    };

    // Reads the file at path; any earlier content is dropped.
    Status open(const std::string& path);

    // The key's text, or def when the section or key is missing.
    std::string text(std::string_view section, std::string_view key, std::string_view def) const;

    // The key's text, or the program's built-in default from the default-text table.
    std::string programText(std::string_view program, std::string_view section, std::string_view key) const;

private:
    IniFile ini_;
};

}  // namespace kavox::lang
