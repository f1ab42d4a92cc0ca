// The built wardcore with its integration server on: a real client on 127.0.0.1 subscribes, sends
// hostile input and a split request, gets its answer, and receives the alarm-reset and stop events
// pushed by the last keep-alive tick of a confirmed close. Every process started here is stopped
// by its process id.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "common/cp1251.h"
#include "tests/support/programsandbox.h"

using namespace std::chrono_literals;

namespace {

constexpr auto kWait = 20s;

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
    kavox::testsupport::ProgramSandbox box("kavox-integration-e2e");
    const int port = kavox::testsupport::freeLowPort();
    ASSERT_GT(port, 0);
    box.writeIni("[INTEGRATION]\r\nUse=1\r\nPort=" + std::to_string(port) + "\r\nKeepAliveInterval=30\r\n");
    const pid_t pid = box.start(kavox::testsupport::builtProgram("wardcore"));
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
    const int status = box.waitExit(pid);
    EXPECT_TRUE(connected) << box.output();
    EXPECT_EQ(status, 0) << box.output();
}
