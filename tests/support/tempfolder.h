// Temporary folders of a test's own and whole-file reads.
#pragma once

#include <string>
#include <vector>

namespace kavox::testsupport {

// Whether a folder's path ends with a '/' (program folders are passed around that way).
enum class PathEnd { Plain, Slash };

// A fresh folder under the system's temporary folder, named <prefix>-XXXXXX; removed with
// everything in it when it goes.
struct TempFolder {
    explicit TempFolder(const std::string& prefix, PathEnd end = PathEnd::Plain);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string path;  // with a trailing slash only when made with PathEnd::Slash
};

// A temporary folder named by an environment variable of this process while it lives; the
// variable is unset when it goes.
struct EnvFolder : TempFolder {
    EnvFolder(const char* variable, const std::string& prefix);
    ~EnvFolder();

    const char* variable;
};

// The runtime folder (KAVOX_RUNTIME_DIR) and the program folder (KAVOX_HOME) of this process.
struct RuntimeFolder : EnvFolder {
    explicit RuntimeFolder(const std::string& prefix = "kavox-rt") : EnvFolder("KAVOX_RUNTIME_DIR", prefix) {}
};
struct HomeFolder : EnvFolder {
    explicit HomeFolder(const std::string& prefix = "kavox-home") : EnvFolder("KAVOX_HOME", prefix) {}
};

// The whole file, byte for byte; empty when it cannot be read.
std::string readFile(const std::string& path);

// The file's lines without their line ends; none when it cannot be read.
std::vector<std::string> readLines(const std::string& path);

}  // namespace kavox::testsupport
