#include "common/processlauncher.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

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

SpawnProcessLauncher::SpawnProcessLauncher() : children_(std::make_shared<Children>()) {}

namespace {

// Waits for the child to end without reaping it, then forgets and reaps it under the lock: while
// the id is listed the process has not been reaped, so end() can never signal a recycled id.
void reapWhenEnded(std::shared_ptr<SpawnProcessLauncher::Children> children, pid_t pid) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    std::lock_guard lock(children->mutex);
    children->running.erase(pid);
    ::waitpid(pid, nullptr, WNOHANG);
}

}  // namespace

pid_t SpawnProcessLauncher::startDetached(const std::string& program, const std::vector<std::string>& args,
                                          const std::string& workDir, std::string* error) {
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
    // Listed before its waiting thread can forget it.
    std::unique_lock lock(children_->mutex);
    const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        if (error) *error = "cannot start " + program + ": " + std::strerror(rc);
        return -1;
    }
    children_->running.insert(pid);
    lock.unlock();
    std::thread(reapWhenEnded, children_, pid).detach();
    return pid;
}

bool SpawnProcessLauncher::running(pid_t pid) {
    std::lock_guard lock(children_->mutex);
    return children_->running.count(pid) != 0;
}

bool SpawnProcessLauncher::end(pid_t pid) {
    // A listed child is not reaped yet and keeps its id, so the signal can only reach the process
    // we started; its waiting thread reaps it.
    std::lock_guard lock(children_->mutex);
    if (children_->running.count(pid) == 0) return false;
    return ::kill(pid, SIGKILL) == 0;
}

}  // namespace kavox
