/*
 * Starts, watches and ends child processes for tests with plain POSIX calls. Timed waits poll
 * against a steady-clock deadline, since waitpid itself has no timeout. A pid is good for one
 * reaping only: once waitExit or killAndReap has returned, the system may give the number to
 * another process. PipedProcess therefore sets pid_ to -1 after each reaping, and its later calls
 * do nothing.
 */
#include "tests/support/childprocess.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kavox::testsupport {

// WNOWAIT: a child that has ended stays to be reaped, with its exit status, by whoever waits for
// it (waitExit); reaping it here would lose the status and make that wait fail.
bool isRunning(pid_t pid) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
    return info.si_pid == 0;
}

void killAndReap(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Either outcome reaps the child, so the pid must not be used again. A child ended by SIGKILL (9)
// gives 128 + 9 = 137.
int waitExit(pid_t pid, std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    killAndReap(pid);
    return -1;
}

bool waitWhileRunning(pid_t pid, std::chrono::milliseconds wait, const std::function<bool()>& done,
                      std::chrono::milliseconds step) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        // Asked once more because the child may have met the condition after the first call and
        // then ended.
        if (!isRunning(pid)) return done();
        std::this_thread::sleep_for(step);
    }
    return false;
}

PipedProcess::PipedProcess(const std::vector<std::string>& argv) {
    int in[2], out[2];
    // On an early return pid_ and both descriptors stay -1, which the other methods take as
    // nothing to do.
    if (argv.empty() || ::pipe2(in, O_CLOEXEC) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    // execv wants writable char pointers. They point into args, so args must not change after the
    // loop.
    std::vector<std::string> args = argv;
    std::vector<char*> cargs;
    for (auto& a : args)
        cargs.push_back(a.data());
    cargs.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(in[0], 0);  // the copies lose close-on-exec; every other pipe end closes at exec
        ::dup2(out[1], 1);
        ::execv(cargs[0], cargs.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    if (pid_ < 0) {
        ::close(in[1]);
        ::close(out[0]);
        return;
    }
    // The parent has closed its copies of the child's ends; otherwise a read here would never see
    // end of file.
    toChild_ = in[1];
    fromChild_ = out[0];
}

PipedProcess::~PipedProcess() {
    closeOutput();
    if (toChild_ >= 0) ::close(toChild_);
    kill9();
}

std::string PipedProcess::readSome() {
    if (fromChild_ < 0) return {};
    char buf[256];
    const ssize_t n = ::read(fromChild_, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

bool PipedProcess::readUntil(const std::string& what, std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    pollfd p{fromChild_, POLLIN, 0};
    // The whole of said_ is searched, because the text may be split over two reads or have arrived
    // in an earlier call.
    while (fromChild_ >= 0 && said_.find(what) == std::string::npos && std::chrono::steady_clock::now() < until) {
        // Short polls let the loop check the deadline again while the child is silent.
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        const ssize_t n = ::read(fromChild_, buf, sizeof buf);
        if (n <= 0) break;
        said_.append(buf, static_cast<std::size_t>(n));
    }
    return said_.find(what) != std::string::npos;
}

void PipedProcess::closeOutput() {
    if (fromChild_ >= 0) ::close(fromChild_);
    fromChild_ = -1;
}

void PipedProcess::kill9() { signalAndReap(SIGKILL); }

void PipedProcess::terminate() { signalAndReap(SIGTERM); }

int PipedProcess::stop(int sig, std::chrono::milliseconds wait) {
    if (pid_ <= 0) return -1;
    if (sig) ::kill(pid_, sig);
    const int status = waitExit(pid_, wait);
    // waitExit has reaped the child even when it returned -1.
    pid_ = -1;
    return status;
}

void PipedProcess::signalAndReap(int sig) {
    // The guard matters: kill with pid -1 would signal every process the test may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, sig);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace kavox::testsupport
