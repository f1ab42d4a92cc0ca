// The control socket: one command a connection, answered by the handler's lines and "ok" or
// "error: <why>"; clients that misbehave cannot hold the socket, and the socket goes with it.
#include "tools/devsim/core/control.h"
#include "tests/support/tempfolder.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace {

// A raw client: connects, sends bytes (optionally closing its sending side), reads until close.
std::string rawExchange(const std::string& path, const std::string& bytes, bool shutWrite) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return "<no connection>";
    }
    if (!bytes.empty()) [[maybe_unused]]
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (shutWrite) ::shutdown(fd, SHUT_WR);
    std::string got;
    char buf[256];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
        got.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return got;
}

}  // namespace

TEST(ControlSocket, AnswersEachCommandAndRefusesWhatItCannotTake) {
    kavox::testsupport::TempFolder dir("kavox-devsim-ctl");
    const std::string path = dir.path + "/devsim.ctl";
    std::atomic<int> calls{0};
    auto server = std::make_unique<kavox::devsim::ControlServer>(path, [&](const std::string& command) {
        ++calls;
        if (command == "list") return kavox::devsim::ControlResult{true, "one\ntwo\n"};
        if (command == "throw") throw std::runtime_error("broken model");
        if (command.empty()) return kavox::devsim::ControlResult{false, "empty command"};
        return kavox::devsim::ControlResult{true, ""};
    });

    struct Row {
        const char* what;
        std::string command;
        std::string answer;
    };
    const Row rows[] = {
        {"result lines", "list", "one\ntwo\nok\n"},
        {"no result lines", "dev 3 5 silent", "ok\n"},
        {"handler failure", "", "error: empty command\n"},
        {"handler throws", "throw", "error: broken model\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::string answer;
        EXPECT_TRUE(kavox::devsim::SendControl(path, r.command, answer)) << answer;
        EXPECT_EQ(answer, r.answer);
    }

    // A line end of CR LF, and a command whose sender closes without a line end, still count.
    EXPECT_EQ(rawExchange(path, "list\r\n", false), "one\ntwo\nok\n");
    EXPECT_EQ(rawExchange(path, "list", true), "one\ntwo\nok\n");
    // A client that sends nothing is dropped after a while, and the next one is served.
    const int before = calls;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rawExchange(path, "", false), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(calls, before);
    // A command that never ends its line is refused without reaching the handler.
    EXPECT_EQ(rawExchange(path, std::string(kavox::devsim::ControlServer::kMaxCommandBytes + 10, 'x'), false),
              "error: command too long\n");
    EXPECT_EQ(calls, before);
    std::string answer;
    EXPECT_TRUE(kavox::devsim::SendControl(path, "list", answer));

    server.reset();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(kavox::devsim::SendControl(path, "list", answer));
    EXPECT_NE(answer.find("cannot reach"), std::string::npos) << answer;
}

TEST(ControlSocket, ReplacesAStaleSocketButNotAnotherFile) {
    kavox::testsupport::TempFolder dir("kavox-devsim-ctl");
    const std::string path = dir.path + "/devsim.ctl";
    {
        // A socket left by a simulator that was killed.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ::close(fd);
    }
    auto handler = [](const std::string&) { return kavox::devsim::ControlResult{}; };
    {
        kavox::devsim::ControlServer server(path, handler);
        std::string answer;
        EXPECT_TRUE(kavox::devsim::SendControl(path, "x", answer));
    }
    const std::string plain = dir.path + "/plain";
    { std::ofstream(plain) << "keep"; }
    EXPECT_THROW(kavox::devsim::ControlServer(plain, handler), std::runtime_error);
    EXPECT_TRUE(std::filesystem::exists(plain));
    EXPECT_THROW(kavox::devsim::ControlServer(dir.path + "/" + std::string(200, 'n'), handler), std::runtime_error);
}
