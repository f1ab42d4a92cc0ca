/*
 * Makes temporary folders that are removed with their owner, and reads files whole or by lines; an
 * EnvFolder sets its variable once its base has made the folder and unsets it before the base
 * removes it.
 */
#include "tests/support/tempfolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kavox::testsupport {

TempFolder::TempFolder(const std::string& prefix, PathEnd end) {
    std::string t = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp writes the final name over the X's in t itself, so path must be taken from t
    // afterwards.
    if (!::mkdtemp(t.data())) throw std::runtime_error("cannot make a temporary folder from " + t);
    path = end == PathEnd::Slash ? t + "/" : t;
}

TempFolder::~TempFolder() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    fs::remove_all(path, ec);
}

EnvFolder::EnvFolder(const char* variable, const std::string& prefix) : TempFolder(prefix), variable(variable) {
    ::setenv(variable, path.c_str(), 1);
}

EnvFolder::~EnvFolder() { ::unsetenv(variable); }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace kavox::testsupport
