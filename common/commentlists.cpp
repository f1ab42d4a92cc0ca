/*
 * Loads, saves and extends lists of text entries that are UTF-8 in memory and Windows-1251 on
 * disk. Sorting and the duplicate test share one case folding, so entries that differ only in
 * letter case count as equal in both.
 */
#include "common/commentlists.h"

#include "common/cp1251.h"
#include "common/inifile.h"

#include <QString>

#include <algorithm>
#include <string_view>

namespace kavox::comments {

namespace {

QString folded(const std::string& s) { return QString::fromStdString(s).toCaseFolded(); }

}  // namespace


bool LoadCommentList(const std::string& path, std::vector<std::string>& entries) {
    entries.clear();
    std::string bytes;
    if (!readFile(path, bytes)) return false;
    const std::string_view s = bytes;
    std::size_t start = 0;
    while (start < s.size()) {
        const std::size_t end = s.find_first_of("\r\n", start);
        // The last line has no line end and is still an entry.
        if (end == std::string_view::npos) {
            entries.push_back(text::toUtf8(s.substr(start)));
            break;
        }
        entries.push_back(text::toUtf8(s.substr(start, end - start)));
        // CR LF counts as one line end: in "a\r\nb" end is 1 and start becomes 3. A blank line
        // between entries is kept as an empty entry.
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

void SortCommentList(std::vector<std::string>& list) {
    std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
        return QString::localeAwareCompare(folded(a), folded(b)) < 0;
    });
}

bool AddToCommentList(std::vector<std::string>& list, const std::string& text) {
    const QString key = folded(text);
    // The scan compares every entry because the list may have been loaded unsorted, which rules
    // out a binary search.
    if (std::any_of(list.begin(), list.end(), [&](const std::string& e) { return folded(e) == key; })) return false;
    list.push_back(text);
    SortCommentList(list);
    return true;
}

}  // namespace kavox::comments
