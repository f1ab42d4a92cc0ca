// printf-style formatting into a std::string, for texts whose formats are fixed in the program
// (titles, status lines). Texts longer than 2047 bytes are cut.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace kavox {

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
inline std::string FormatText(const char* format, ...) {
    char buf[2048];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

}  // namespace kavox
