/*
 * Gives SVG plan backgrounds an up-to-date PNG copy. PrepareBackgrounds passes the names one by
 * one to prepareSvg, which compares file times and, when a copy is due, runs the converter as a
 * child process and polls it until it ends or the timeout passes. The caller finds the converter
 * first with FindSvgConverter; an empty path turns a due conversion into a failure. A failure does
 * not stop the run: it is logged and, if an older PNG exists, becomes a notice for the page.
 */
#include "view/core/svgprepare.h"

#include "view/core/modulelog.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

extern char** environ;

namespace kavox::view {
namespace {

// stat follows links, so a link to a program counts; S_ISREG keeps out folders, which can carry
// the execute bit too.
bool executableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool endsWithSvg(const std::string& name) {
    if (name.size() < 4) return false;
    // Only the last four characters count: "plan.SVG" gives ".svg" and matches, "plan.svgz" gives
    // "svgz" and does not.
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext == ".svg";
}

// Runs the converter with its output to /dev/null; true when it ended with status 0 in time.
bool runConverter(const std::string& converter, const std::vector<std::string>& args, std::chrono::milliseconds timeout,
                  std::string& why) {
    // The pointers are borrowed from converter and args, which outlive the spawn; the list must
    // end with a null pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(converter.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, hence strerror(rc) and not errno. No shell
    // takes part, so spaces or quotes in a file name reach the converter unchanged.
    const int rc = ::posix_spawn(&pid, converter.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        why = std::strerror(rc);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (true) {
        // WNOHANG gives 0 while the child runs, which lets the loop watch the clock; an
        // interrupted wait is tried again. A child found ended here counts by its status even if
        // the deadline has just passed.
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) {
            why = std::strerror(errno);
            return false;
        }
        // After the kill a blocking wait reaps the child, which would otherwise stay as a zombie.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            why = "no end within " + std::to_string(timeout.count() / 1000) + " s";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    why = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                            : "signal " + std::to_string(WTERMSIG(status));
    return false;
}

}  // namespace

std::string FindProgram(const std::string& name, const std::string& programFolder, const std::string& path) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    if (!programFolder.empty()) {
        std::string own = programFolder;
        if (own.back() != '/') own += '/';
        own += name;
        if (executableFile(own)) return own;
    }
    std::size_t start = 0;
    // For "/usr/bin:/bin" start goes 0, 9, 14 and the loop ends, the length being 13. An empty
    // path yields one empty entry, which is skipped.
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const std::string dir = path.substr(start, end - start);
        start = end + 1;
        if (dir.empty() || dir.front() != '/') continue;  // the working directory is never searched
        const std::string candidate = dir + (dir.back() == '/' ? "" : "/") + name;
        if (executableFile(candidate)) return candidate;
    }
    return {};
}

std::string FindSvgConverter(const std::string& programFolder, const std::string& path) {
    return FindProgram(kSvgConverter, programFolder, path);
}

std::vector<std::string> SvgConverterArgs(const std::string& svg, const std::string& png) {
    return {"-b", "white", "-a", "-w", "4800", svg, "-o", png};
}

SvgOutcome prepareSvg(const std::string& name, const std::string& converter, ModuleLog& log,
                      std::chrono::milliseconds timeout) {
    if (name.empty() || !endsWithSvg(name)) return SvgOutcome::NotSvg;
    const std::string png = name + ".png";
    struct stat svgStat {};
    if (::stat(name.c_str(), &svgStat) != 0) {
        log.write("Warning: background \"" + name + "\" not found");
        return SvgOutcome::Missing;
    }
    struct stat pngStat {};
    if (::stat(png.c_str(), &pngStat) == 0) {
        const auto& s = svgStat.st_mtim;
        const auto& p = pngStat.st_mtim;
        // Nanoseconds decide only within the same second. Equal times count as up to date, so a
        // PNG stamped exactly like its SVG is not made again.
        const bool svgLater = s.tv_sec > p.tv_sec || (s.tv_sec == p.tv_sec && s.tv_nsec > p.tv_nsec);
        if (!svgLater) {
            log.write("Background \"" + png + "\" exists and is up to date, skipping");
            return SvgOutcome::UpToDate;
        }
    }
    log.write("Converting " + name + " => " + png);
    // This reason stands only when converter is empty; a failing runConverter replaces it with its
    // own.
    std::string why = "no " + std::string(kSvgConverter) + " in the program folder or on PATH";
    if (!converter.empty() && runConverter(converter, SvgConverterArgs(name, png), timeout, why))
        return SvgOutcome::Converted;
    log.write("Can't convert " + name + " (" + why + ")");
    return SvgOutcome::Failed;
}

std::string StaleBackgroundNotice(const std::string& name) {
    struct stat st {};
    const std::string png = name + ".png";
    if (::stat(png.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return "Не удалось преобразовать файл плана \"" + name +
           "\" (файл повреждён или не является рисунком SVG). Показан последний удачно преобразованный рисунок "
           "плана \"" + png + "\". Исправьте или замените файл плана и перезапустите графический модуль.";
}

std::vector<std::string> PrepareBackgrounds(const std::vector<std::string>& names, const std::string& converter,
                                            ModuleLog& log) {
    std::vector<std::string> notices;
    for (const std::string& name : names) {
        // Only Failed can lead to a notice: a missing SVG is just logged, even if its PNG exists.
        // Each call has the default timeout of 60 s, so slow conversions add up.
        if (prepareSvg(name, converter, log) != SvgOutcome::Failed) continue;
        if (std::string notice = StaleBackgroundNotice(name); !notice.empty()) {
            log.write("Showing the older " + name + ".png");
            notices.push_back(std::move(notice));
        }
    }
    return notices;
}

}  // namespace kavox::view
