// Reading the words of a script line, shared by the script and every family's settings.
#pragma once

#include <charconv>
#include <string_view>
#include <vector>

namespace kavox::devsim {

// The blank-separated words of a line; '#' and everything after it is a comment.
inline std::vector<std::string_view> Words(std::string_view line) {
    if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    std::vector<std::string_view> out;
    size_t i = 0;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (i < line.size()) {
        while (i < line.size() && blank(line[i]))
            ++i;
        size_t j = i;
        while (j < line.size() && !blank(line[j]))
            ++j;
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// The whole word as a number in base; v is left alone when it is not one.
template <class T>
bool ReadNumber(std::string_view word, T& v, int base = 10) {
    T parsed{};
    auto [p, ec] = std::from_chars(word.data(), word.data() + word.size(), parsed, base);
    if (word.empty() || ec != std::errc() || p != word.data() + word.size()) return false;
    v = parsed;
    return true;
}

}  // namespace kavox::devsim
