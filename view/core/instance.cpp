/*
 * Finds another running instance by walking the proc file system, and passes control from an old
 * process to its successor on a restart. Two processes count as the same instance when their
 * executable links and their normalised runtime folders are equal as strings. restartApp() leaves
 * its process id in the environment; the successor must call WaitForPreviousInstance() before
 * isRunning(), or it could find the process that is still ending.
 */
#include "view/core/instance.h"

#include "common/processlauncher.h"

#include <dirent.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace kavox::view {
namespace {

namespace fs = std::filesystem;

// readlink() writes no terminating zero, so the string is built from the returned length. An
// unreadable link gives an empty string.
std::string readLink(const std::string& path) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

std::string lookup(const std::vector<std::string>& env, const std::string& name) {
    const std::string prefix = name + "=";
    for (const std::string& e : env)
        if (e.compare(0, prefix.size(), prefix) == 0) return e.substr(prefix.size());
    return {};
}

std::string folderPath(const std::string& path) {
    std::error_code ec;
    // Resolves links in the part of the path that exists, so the folder need not have been created
    // yet.
    fs::path p = fs::weakly_canonical(fs::path(path), ec);
    if (ec) p = fs::path(path).lexically_normal();
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s + "/";
}

std::vector<std::string> environmentOf(const std::string& procDir) {
    std::ifstream in(procDir + "/environ", std::ios::binary);
    std::vector<std::string> env;
    std::string entry;
    while (std::getline(in, entry, '\0'))
        env.push_back(entry);
    return env;
}

std::vector<std::string> ownEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        env.emplace_back(*e);
    return env;
}

// 'Z' (zombie) or 'X' (dead) in /proc/<pid>/stat: the process has ended.
bool ended(const std::string& procDir) {
    std::ifstream in(procDir + "/stat");
    std::string line;
    if (!std::getline(in, line)) return true;
    // The program name in parentheses may itself contain blanks and parentheses, so the last ')'
    // is the reliable mark: in "12 (a) b) S 1" the state stands two characters after it.
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return true;
    const char state = line[close + 2];
    return state == 'Z' || state == 'X';
}

}  // namespace

std::string RuntimeFolderOf(const std::vector<std::string>& env, const std::string& exe) {
    if (std::string rt = lookup(env, "KAVOX_RUNTIME_DIR"); !rt.empty()) return folderPath(rt);
    std::string home = lookup(env, "KAVOX_HOME");
    if (home.empty()) home = fs::path(exe).parent_path().string();
    return folderPath(home + "/run");
}

pid_t FindInstance(const std::string& exe, const std::string& runtimeDir, pid_t self, const std::string& procRoot) {
    DIR* dir = ::opendir(procRoot.c_str());
    if (!dir) return 0;
    pid_t found = 0;
    while (const dirent* e = ::readdir(dir)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        // Drops entries that are not process ids: "self" converts to 0, and "12ab" stops before
        // its end.
        if (pid <= 0 || *end != '\0' || pid == self) continue;
        const std::string procDir = procRoot + "/" + e->d_name;
        const std::string other = readLink(procDir + "/exe");
        if (other != exe || ended(procDir)) continue;
        // Both sides must come from RuntimeFolderOf(), as plain strings are compared. An
        // environment that cannot be read counts as empty, which leads to the folder beside the
        // executable.
        if (RuntimeFolderOf(environmentOf(procDir), other) != runtimeDir) continue;
        found = static_cast<pid_t>(pid);
        break;
    }
    ::closedir(dir);
    return found;
}

std::string OwnExecutable() {
    return readLink("/proc/self/exe");
}

bool isRunning() {
    const std::string exe = OwnExecutable();
    // An empty name would equal the empty result for every process whose link cannot be read, and
    // so report a false instance.
    if (exe.empty()) return false;
    return FindInstance(exe, RuntimeFolderOf(ownEnvironment(), exe), ::getpid()) != 0;
}

// Comparing the executable as well keeps a process id reused by another program from counting as
// the old process.
bool ProcessRuns(pid_t pid, const std::string& exe) {
    const std::string procDir = "/proc/" + std::to_string(pid);
    return pid > 0 && readLink(procDir + "/exe") == exe && !ended(procDir);
}

bool WaitForPreviousInstance(std::chrono::milliseconds wait, const std::string& exe) {
    const char* value = std::getenv(kPreviousPidVariable);
    // The number is taken before unsetenv(), since value points into the environment. Removing the
    // variable keeps later child processes from inheriting it.
    const long pid = value ? std::strtol(value, nullptr, 10) : 0;
    ::unsetenv(kPreviousPidVariable);
    if (pid <= 0 || pid == ::getpid()) return true;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (ProcessRuns(static_cast<pid_t>(pid), exe)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string StartedProgram(const std::string& argv0, const std::string& workDir) {
    if (argv0.empty() || argv0.find('/') == std::string::npos) return argv0;
    const fs::path path(argv0);
    // Normalises by text only, without resolving links: "./bin/../view" in "/opt/w" becomes
    // "/opt/w/view".
    return (path.is_absolute() ? path : fs::path(workDir) / path).lexically_normal().string();
}

std::string RestartLogLine(const std::string& exe, const std::vector<std::string>& args) {
    std::string line = "Restarting " + exe + " [";
    for (std::size_t i = 0; i < args.size(); ++i)
        line += (i ? " " : "") + args[i];
    return line + "]";
}

pid_t restartApp(const std::string& exe, const std::vector<std::string>& args, std::string* error) {
    // The new instance inherits the environment; this process ends right after the start.
    ::setenv(kPreviousPidVariable, std::to_string(::getpid()).c_str(), 1);
    // The variable is set only around the start, so if the start fails, this process runs on
    // without it and programs it starts later do not inherit it.
    const pid_t pid = GetProcessLauncher().startDetached(exe, args, "", error);
    ::unsetenv(kPreviousPidVariable);
    return pid;
}

}  // namespace kavox::view
