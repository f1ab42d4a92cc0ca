// Shared pieces of the fuzz targets: a check that stops the run with a message (libFuzzer then
// saves the input), a strict UTF-8 decoder independent of the code under test, and a private
// scratch folder for targets whose parser reads a file.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace fuzzsupport {

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
    std::abort();
}

#define FUZZ_CHECK(cond) ((cond) ? (void)0 : ::fuzzsupport::fail(#cond, __FILE__, __LINE__))

// Code points of a UTF-8 text; false for any malformed, overlong or surrogate sequence.
inline bool decodeUtf8(std::string_view s, std::vector<char32_t>* out = nullptr) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        int n = 0;
        char32_t cp = 0;
        if (b0 < 0x80) {
            cp = b0;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            n = 1, cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            n = 2, cp = b0 & 0x0F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            n = 3, cp = b0 & 0x07;
        } else {
            return false;
        }
        if (n > 0 && i + static_cast<std::size_t>(n) >= s.size()) return false;
        for (int k = 1; k <= n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        if (out) out->push_back(cp);
        i += static_cast<std::size_t>(n) + 1;
    }
    return true;
}

// A folder of this process under TMPDIR (or /dev/shm when it can be written, else /tmp), removed
// with its files at exit. Ends in '/'. Targets write a file there for every input: in memory,
// that costs no truncation and write-back of a disk file per run.
inline const std::string& scratchFolder() {
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        const char* fallback = ::access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string tmpl = std::string(base && *base ? base : fallback) + "/kavox-fuzz-XXXXXX";
        if (!::mkdtemp(tmpl.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        static std::string removeAtExit;
        removeAtExit = tmpl;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(removeAtExit, ec);
        });
        return tmpl + "/";
    }();
    return folder;
}

// Writes bytes to a file of the scratch folder and returns its path.
inline std::string writeScratch(const char* name, std::string_view bytes) {
    const std::string path = scratchFolder() + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::abort();
    }
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
    return path;
}

}  // namespace fuzzsupport
