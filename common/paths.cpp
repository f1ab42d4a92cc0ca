/*
 * Works out where an installation keeps its files and what the running program is called.
 * Environment variables win over the path of the executable, and an empty variable counts as
 * unset. The runtime folder builds on the program folder unless its own variable is set, and it is
 * checked on every call before its path is handed out. The recorded program name is shared state,
 * guarded by a mutex.
 */
#include "common/paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace kavox {
namespace {

std::mutex g_nameMutex;
std::string g_programName;

std::string withSlash(std::string s) {
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

// The reason of a failed file call, in the words of the boxes (the system's own text otherwise).
std::string systemReason(int err) {
    switch (err) {
        case EROFS: return "файловая система доступна только для чтения";
        case EACCES:
        case EPERM: return "нет прав доступа";
        case ENOENT: return "путь не существует";
        case ENOTDIR: return "часть пути не является папкой";
        case ENOSPC: return "нет места на диске";
        case ELOOP: return "слишком много символических ссылок";
        default: return std::strerror(err);
    }
}

}  // namespace

std::string ProgramFolder() {
    if (const char* home = std::getenv("KAVOX_HOME"); home && *home) return withSlash(home);
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink adds no terminating zero, so its return value serves as the length. When the link
    // can't be read, the current folder stands in.
    if (n <= 0) return "./";
    std::string exe(buf, static_cast<std::size_t>(n));
    auto slash = exe.rfind('/');
    return slash == std::string::npos ? "./" : exe.substr(0, slash + 1);
}

void SetProgramName(const char* argv0) {
    // A null argv[0], or one ending in '/', leaves the name empty, and ProgramName then falls back
    // to the executable's own name.
    std::string s = argv0 ? argv0 : "";
    auto slash = s.rfind('/');
    if (slash != std::string::npos) s.erase(0, slash + 1);
    std::lock_guard lock(g_nameMutex);
    g_programName = s;
}

std::string ProgramName() {
    {
        std::lock_guard lock(g_nameMutex);
        if (!g_programName.empty()) return g_programName;
    }
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    std::string exe(buf, static_cast<std::size_t>(n));
    auto slash = exe.rfind('/');
    return slash == std::string::npos ? exe : exe.substr(slash + 1);
}

std::string RuntimeDir() {
    std::string dir;
    if (const char* rt = std::getenv("KAVOX_RUNTIME_DIR"); rt && *rt)
        dir = withSlash(rt);
    else
        dir = ProgramFolder() + "run/";
    // The slash has to go before lstat: with a trailing '/' the system would follow a symlink, and
    // the S_ISLNK check below would never see it.
    const std::string path = dir.substr(0, dir.size() - 1);

    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT)
            throw RuntimeDirError("Папка выполнения " + path + " недоступна: " + systemReason(errno));
        // EEXIST is no failure, as another process may have created the folder since the first
        // lstat. The second lstat fills st either way, so the checks below judge what is there
        // now.
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            throw RuntimeDirError("Не удаётся создать папку выполнения " + path + ": " + systemReason(errno));
        if (::lstat(path.c_str(), &st) != 0)
            throw RuntimeDirError("Папка выполнения " + path + " недоступна: " + systemReason(errno));
    }
    if (S_ISLNK(st.st_mode))
        throw RuntimeDirError("Папка выполнения " + path + " является символической ссылкой; работа с ней невозможна!");
    if (!S_ISDIR(st.st_mode)) throw RuntimeDirError("Папка выполнения " + path + " не является папкой!");
    if (st.st_uid != ::geteuid())
        throw RuntimeDirError("Папка выполнения " + path + " принадлежит другому пользователю; работа с ней невозможна!");
    return dir;
}

}  // namespace kavox
