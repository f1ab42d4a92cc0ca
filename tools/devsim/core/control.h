// The control socket of a running simulator: a Unix stream socket (devsim.ctl in the runtime
// folder) that takes one command line per connection and answers with the lines of its result,
// the last line "ok" or "error: <why>", then closes. Its own thread serves it; the handler runs
// there, so whatever it touches must be thread-safe.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace kavox::devsim {

struct ControlResult {
    bool ok = true;
    std::string text;  // result lines, each ended by '\n' (may be empty); on failure: why
};

class ControlServer {
public:
    using Handler = std::function<ControlResult(const std::string& command)>;
    static constexpr size_t kMaxCommandBytes = 4096;
    static constexpr int kClientWaitMs = 2000;  // a client that sends no whole line is dropped

    // Binds the socket at path (replacing a stale socket there). Throws std::runtime_error.
    ControlServer(std::string path, Handler handler);
    ~ControlServer();  // stops the thread and removes the socket
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    const std::string& path() const { return path_; }

private:
    void run();
    void serve(int client);

    std::string path_;
    Handler handler_;
    int listenFd_ = -1;
    int wakeFd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Sends one command to the socket at path and collects the answer up to its last line. Returns
// false (and why in *answer) when the socket cannot be reached or closes without an answer.
bool SendControl(const std::string& path, const std::string& command, std::string& answer, int waitMs = 5000);

}  // namespace kavox::devsim
