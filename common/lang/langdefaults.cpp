#include "common/lang/langdefaults.h"

#include "common/inifile.h"
#include "common/paths.h"

#include <sys/stat.h>
#include <cerrno>
#include <cstring>
#include <map>
#include <tuple>

namespace kavox::lang {
namespace detail {
extern const char kLangTableText[];  // lang1_defaults.txt, compiled in (lang_table.cpp)
}

namespace {

// Key of a built-in default: (program, section, key); program empty for the file's own text.
using DefaultKey = std::tuple<std::string, std::string, std::string>;

struct Table {
    std::vector<LangEntry> fileEntries;          // writer's settings, in order
    std::map<DefaultKey, std::string> defaults;  // last file text, and each program's own text
};

// Parses the table text: "[NAME]" lines, "Key=Text" lines (settings of the default file) and
// "program:Key=Text" lines (a program's own default). '#' lines and empty lines are notes.
Table parseTable(std::string_view text) {
    Table t;
    std::string section;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            section = std::string(line.substr(1, line.size() - 2));
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view name = line.substr(0, eq);
        std::string value(line.substr(eq + 1));
        const std::size_t colon = name.find(':');
        if (colon == std::string_view::npos) {
            t.fileEntries.push_back(LangEntry{section, std::string(name), value});
            t.defaults[DefaultKey{"", section, std::string(name)}] = value;
        } else {
            t.defaults[DefaultKey{std::string(name.substr(0, colon)), section, std::string(name.substr(colon + 1))}] =
                value;
        }
    }
    return t;
}

const Table& table() {
    static const Table t = parseTable(detail::kLangTableText);
    return t;
}

const std::string* findDefault(std::string_view program, std::string_view section, std::string_view key) {
    const auto& d = table().defaults;
    auto it = d.find(DefaultKey{std::string(program), std::string(section), std::string(key)});
    if (it != d.end()) return &it->second;
    it = d.find(DefaultKey{"", std::string(section), std::string(key)});
    return it != d.end() ? &it->second : nullptr;
}

}  // namespace

const std::vector<LangEntry>& DefaultFileEntries() {
    return table().fileEntries;
}

std::string DefaultText(std::string_view program, std::string_view section, std::string_view key) {
    const std::string* s = findDefault(program, section, key);
    return s ? *s : std::string();
}

bool HasDefaultText(std::string_view program, std::string_view section, std::string_view key) {
    return findDefault(program, section, key) != nullptr;
}

std::string DefaultFileBytes() {
    // Every setting goes through the INI image, so a key set twice keeps its first line and takes
    // its last text, exactly as the file is laid out.
    IniFile image;
    for (const auto& e : DefaultFileEntries())
        image.writeString(e.section, e.key, e.text);
    return image.toBytes();
}

bool WriteLangDefaults(const std::string& path, std::string* error) {
    return writeFileAtomic(path, DefaultFileBytes(), error, 0644);
}

bool LangFileExists(const std::string& path) {
    struct stat st {};
    // lstat: a dangling link is an existing entry too; it is not replaced.
    return ::lstat(path.c_str(), &st) == 0;
}

bool WriteLangFileIfMissing(const std::string& path, bool* written, std::string* error) {
    if (written) *written = false;
    if (LangFileExists(path)) return true;
    if (!WriteLangDefaults(path, error)) return false;
    if (written) *written = true;
    return true;
}

std::string LangFilePath() {
    return ProgramFolder() + kLangFileName;
}

}  // namespace kavox::lang
