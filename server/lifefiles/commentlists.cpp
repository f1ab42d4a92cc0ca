/*
 * Converts a list of entries between UTF-8 in memory and a CP1251 text file with one entry per
 * line.
 */
#include "server/lifefiles/commentlists.h"

#include "common/cp1251.h"
#include "common/inifile.h"

#include <string_view>

namespace kavox::lifefiles {

bool LoadCommentList(const std::string& path, std::vector<std::string>& entries) {
    entries.clear();
    std::string bytes;
    // The list is already cleared, so a failed read leaves it empty.
    if (!readFile(path, bytes)) return false;
    const std::string_view s = bytes;
    std::size_t start = 0;
    while (start < s.size()) {
        const std::size_t end = s.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            entries.push_back(text::toUtf8(s.substr(start)));
            break;
        }
        entries.push_back(text::toUtf8(s.substr(start, end - start)));
        // CR LF counts as one break: in "a\r\nb" end is 1 and start becomes 3. An empty line gives
        // an empty entry, but a break at the file's end adds none.
        start = end + (s[end] == '\r' && end + 1 < s.size() && s[end + 1] == '\n' ? 2 : 1);
    }
    return true;
}

bool SaveCommentList(const std::string& path, const std::vector<std::string>& entries) {
    std::string bytes;
    for (const auto& e : entries) {
        bytes += text::toCp1251(e);
        bytes += "\r\n";
    }
    return writeFileAtomic(path, bytes);
}

}  // namespace kavox::lifefiles
