/*
 * Loads a language file into an INI image and answers lookups from it, falling back to the
 * caller's text or the compiled-in default table.
 */
#include "common/lang/langfile.h"

#include "common/lang/langdefaults.h"

#include <sys/stat.h>
#include <cerrno>

namespace kavox::lang {

LangFile::Status LangFile::open(const std::string& path) {
    ini_.clear();
    struct stat st {};
    // Only ENOENT counts as missing; after another stat failure the load is still tried and
    // decides between Read and Unreadable.
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return Status::Missing;
    if (!ini_.load(path)) {
        ini_.clear();
        return Status::Unreadable;
    }
    return Status::Read;
}

std::string LangFile::text(std::string_view section, std::string_view key, std::string_view def) const {
    return ini_.readString(section, key, def);
}

std::string LangFile::programText(std::string_view program, std::string_view section, std::string_view key) const {
    if (ini_.valueExists(section, key)) return ini_.readString(section, key, {});
    return DefaultText(program, section, key);
}

}  // namespace kavox::lang
