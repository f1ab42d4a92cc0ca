// A child program for tests: started with posix_spawn, standard input and output on pipes,
// lines read with a time-out, and always stopped by its process id (SIGKILL and waitpid when the
// test did not wait for it), so no test can leave it behind or hang on it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace testutil {

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { kill(); }

    // Starts program with args; env entries "NAME=value" are added to (or replace) ours.
    bool start(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env) {
        int toChild[2], fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0) return false;
        if (::pipe2(fromChild, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        std::vector<std::string> argStore{program};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<std::string> envStore;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool replaced = false;
            for (const auto& mine : env)
                if (entry.compare(0, mine.find('=') + 1, mine, 0, mine.find('=') + 1) == 0) replaced = true;
            if (!replaced) envStore.push_back(entry);
        }
        envStore.insert(envStore.end(), env.begin(), env.end());
        std::vector<char*> argv, envp;
        for (auto& a : argStore)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : envStore)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const int r = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        in_ = toChild[1];
        out_ = fromChild[0];
        if (r != 0) pid_ = -1;
        return r == 0;
    }

    // The next line of the child's output (without the newline), or nothing at end or time-out.
    std::optional<std::string> readLine(int timeoutMs = 10000) {
        for (;;) {
            const size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
            char chunk[4096];
            const ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, size_t(n));
        }
    }

    bool writeLine(const std::string& line) {
        const std::string text = line + "\n";
        return ::write(in_, text.data(), text.size()) == ssize_t(text.size());
    }

    // Every remaining output line until the child closes its output (or the time-out).
    std::vector<std::string> readAll(int timeoutMs = 20000) {
        std::vector<std::string> lines;
        while (auto line = readLine(timeoutMs))
            lines.push_back(*line);
        return lines;
    }

    void signal(int sig) {
        if (pid_ > 0) ::kill(pid_, sig);
    }

    // Waits up to timeoutMs for the child to end; its exit code, or -1 (then it is killed).
    int wait(int timeoutMs = 20000) {
        if (pid_ <= 0) return -1;
        for (int waited = 0; waited <= timeoutMs; waited += 10) {
            int status = 0;
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                pid_ = -1;
                closeFds();
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            ::usleep(10000);
        }
        kill();
        return -1;
    }

    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        closeFds();
    }

private:
    void closeFds() {
        if (in_ >= 0) ::close(in_);
        if (out_ >= 0) ::close(out_);
        in_ = out_ = -1;
    }

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffer_;
};

}  // namespace testutil
