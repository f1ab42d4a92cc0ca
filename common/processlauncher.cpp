#include "common/processlauncher.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace kavox {
namespace {

SpawnProcessLauncher g_spawnLauncher;
std::atomic<ProcessLauncher*> g_launcher{nullptr};

}  // namespace

ProcessLauncher& GetProcessLauncher() {
    ProcessLauncher* l = g_launcher.load();
    return l ? *l : g_spawnLauncher;
}

void SetProcessLauncher(ProcessLauncher* launcher) { g_launcher.store(launcher); }

pid_t SpawnProcessLauncher::startDetached(const std::string& program, const std::vector<std::string>& args,
                                          const std::string& workDir, std::string* error) {
    reap();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
    // A session of its own; signals the GUI ignores or blocks (SIGPIPE, SIGCHLD) back to default.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());

    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        if (error) *error = "cannot start " + program + ": " + std::strerror(rc);
        return -1;
    }
    children_.insert(pid);
    return pid;
}

void SpawnProcessLauncher::reap() {
    for (auto it = children_.begin(); it != children_.end();) {
        const pid_t r = ::waitpid(*it, nullptr, WNOHANG);
        if (r == *it || (r < 0 && errno == ECHILD))
            it = children_.erase(it);
        else
            ++it;
    }
}

bool SpawnProcessLauncher::running(pid_t pid) {
    reap();
    return children_.count(pid) != 0;
}

bool SpawnProcessLauncher::end(pid_t pid) {
    // An unreaped child keeps its id, so the signal can only reach the process we started.
    if (!running(pid)) return false;
    if (::kill(pid, SIGKILL) != 0) return false;
    reap();
    return true;
}

}  // namespace kavox
