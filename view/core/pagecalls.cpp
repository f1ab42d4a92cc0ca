/*
 * Cuts a trailing ".exe" by comparing the last four characters, lower-cased, with the suffix.
 */
#include "view/core/pagecalls.h"

#include <cctype>

namespace kavox::view {

std::string ExecProgramName(const std::string& path) {
    static constexpr char kSuffix[] = ".exe";
    constexpr std::size_t n = sizeof kSuffix - 1;
    // A bare ".exe" stays whole, so only an empty path gives an empty name.
    if (path.size() <= n) return path;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != kSuffix[i]) return path;
    return path.substr(0, path.size() - n);
}

}  // namespace kavox::view
