// The built wardcore with its integration server on: a real client on 127.0.0.1 subscribes, sends
// hostile input and a split request, gets its answer, and receives the alarm-reset and stop events
// pushed by the last keep-alive tick of a confirmed close. Every process started here is stopped
// by its process id.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "cp1251.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto kWait = 20s;

std::string wardcorePath() {
    const char* dir = std::getenv("KAVOX_BIN_DIR");
    return dir && *dir ? std::string(dir) + "/wardcore" : std::string(WARDCORE_PATH);
}

int freeLowPort() {
    for (int n = 0, port = 5000 + (::getpid() * 13) % 4000; n < 4000; ++n, port = 5000 + (port - 4999) % 4999) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (ok) return port;
    }
    return 0;
}

// A blocking client with a receive time-out.
struct Conn {
    int fd = -1;
    ~Conn() {
        if (fd >= 0) ::close(fd);
    }
    bool connectTo(int port) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval tv{0, 200000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    void send(const std::string& s) { ::send(fd, s.data(), s.size(), MSG_NOSIGNAL); }
    // Reads until text contains what, the peer closes, or the wait ends.
    bool readUntil(std::string& text, const std::string& what) {
        const auto until = std::chrono::steady_clock::now() + kWait;
        char buf[4096];
        while (std::chrono::steady_clock::now() < until) {
            if (text.find(what) != std::string::npos) return true;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n > 0) text.append(buf, static_cast<std::size_t>(n));
            else if (n == 0) return text.find(what) != std::string::npos;
        }
        return false;
    }
};

}  // namespace

TEST(WardcoreIntegration, ClientIsAnsweredAfterHostileInputAndGetsTheStopEvents) {
    std::string t = (fs::temp_directory_path() / "kavox-integration-e2e-XXXXXX").string();
    const std::string root = ::mkdtemp(t.data());
    const std::string home = root + "/home";
    fs::create_directory(home);
    const int port = freeLowPort();
    ASSERT_GT(port, 0);
    std::ofstream(home + "/kavox.ini", std::ios::binary)
        << "[INTEGRATION]\r\nUse=1\r\nPort=" << port << "\r\nKeepAliveInterval=30\r\n";

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("KAVOX_HOME", home.c_str(), 1);
        ::setenv("KAVOX_RUNTIME_DIR", (root + "/run").c_str(), 1);
        ::setenv("KAVOX_PROMPT_LOG", (root + "/prompts.jsonl").c_str(), 1);
        const int fd = ::open((root + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        const std::string program = wardcorePath();
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);

    Conn c;
    bool connected = false;
    for (auto until = std::chrono::steady_clock::now() + kWait; !connected && std::chrono::steady_clock::now() < until;) {
        Conn probe;
        if (probe.connectTo(port)) {
            connected = c.connectTo(port);
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    if (connected) {
        c.send("<KavoPlusPacket type=\"Commands\"><Commands><Command id=\"10000\"/></Commands></KavoPlusPacket>");
        c.send(std::string("\x00\xff garbage <<\"\" ===", 19));
        c.send("<KavoPlusPacket type=\"Commands\"><Commands><Comm");
        std::this_thread::sleep_for(100ms);
        c.send("and id=\"2\"/></Commands></KavoPlusPacket>");
        std::string text;
        EXPECT_TRUE(c.readUntil(text, "<version=\"1.19\"/>\r\n</KavoPlusPacket>\r\n")) << text;

        // A confirmed stop: the alarm reset (903) and the stop (901) reach the subscribed client.
        ::kill(pid, SIGTERM);
        text.clear();
        EXPECT_TRUE(c.readUntil(text, "<state id=\"901\"")) << kavox::text::toUtf8(text);
        const std::string utf8 = kavox::text::toUtf8(text);
        EXPECT_NE(utf8.find("<KavoPlusPacket type=\"EventsAndStates\">"), std::string::npos);
        EXPECT_NE(utf8.find("<state id=\"903\""), std::string::npos);
    }
    int status = 0;
    bool ended = false;
    for (auto until = std::chrono::steady_clock::now() + kWait; std::chrono::steady_clock::now() < until;) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    std::ifstream out(root + "/out.txt");
    std::string output((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(connected) << output;
    EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    fs::remove_all(root);
}
