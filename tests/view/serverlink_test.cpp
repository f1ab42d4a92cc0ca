// The server link against a loopback fake integration server: packet framing over any segmenting,
// the Windows-1251 conversion, the page calls on loss and return of the server, keep-alives that
// end with their connection, the bound on a packet without its end, commands and the traffic log.
#include "view/core/serverlink.h"

#include "tests/support/tempfolder.h"
#include "tests/support/testfakes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kavox::view {
namespace {

using namespace std::chrono_literals;

// A listening socket on 127.0.0.1 that takes one connection at a time.
class FakeServer {
public:
    explicit FakeServer(int port = 0) { listenOn(port); }
    ~FakeServer() { stop(); }

    void listenOn(int port) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << std::strerror(errno);
        EXPECT_EQ(::listen(listener_, 4), 0);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    int port() const { return port_; }

    // Waits for the link's connection (at most 10 s).
    bool accept() {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 10000) != 1) return false;
        if (conn_ >= 0) ::close(conn_);
        got_.clear();  // readUntil sees only this connection's bytes
        conn_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return conn_ >= 0;
    }
    void write(const std::string& bytes) {
        ASSERT_EQ(::send(conn_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    bool tryWrite(const std::string& bytes) {
        return ::send(conn_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Everything the link sent until it holds what (at most wait).
    std::string readUntil(const std::string& what, std::chrono::milliseconds wait = 10s) {
        const auto until = std::chrono::steady_clock::now() + wait;
        while (got_.find(what) == std::string::npos && std::chrono::steady_clock::now() < until) {
            pollfd p{conn_, POLLIN, 0};
            if (::poll(&p, 1, 50) != 1) continue;
            char buf[4096];
            const ssize_t n = ::recv(conn_, buf, sizeof buf, 0);
            if (n <= 0) break;
            got_.append(buf, static_cast<std::size_t>(n));
        }
        return got_;
    }
    void stop() {
        if (conn_ >= 0) ::close(conn_);
        if (listener_ >= 0) ::close(listener_);
        conn_ = listener_ = -1;
        got_.clear();
    }

private:
    int listener_ = -1, conn_ = -1, port_ = 0;
    std::string got_;
};

// The page calls the link posted, in order.
class PageCalls {
public:
    XMLapi::Dispatch dispatch() {
        return [this](const std::string& s) {
            std::lock_guard lock(mutex_);
            calls_.push_back(s);
        };
    }
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<std::string> msgs() const {
        std::vector<std::string> out;
        for (const auto& c : calls())
            if (c.rfind("handlers.msg(", 0) == 0) out.push_back(c);
        return out;
    }
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds wait = 10s) const {
        const auto until = std::chrono::steady_clock::now() + wait;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

struct Lines {
    std::mutex mutex;
    std::vector<std::string> lines;
    XMLapi::Logger logger() {
        return [this](const std::string& l) {
            std::lock_guard lock(mutex);
            lines.push_back(l);
            if (std::getenv("LINK_DEBUG")) std::fprintf(stderr, "log: %s\n", l.c_str());
        };
    }
    bool has(const std::string& prefix) {
        std::lock_guard lock(mutex);
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
};

XMLapi::Timing fastTiming() {
    XMLapi::Timing t;
    t.connectTimeout = 200ms;
    t.retryPause = 50ms;
    t.keepAliveUnit = 100ms;
    t.sendTimeout = 500ms;
    return t;
}

// A link with fast time-outs, the page calls it posts and its log lines, and a fake server.
class ServerLink : public ::testing::Test {
protected:
    FakeServer server;
    PageCalls page;
    Lines log;
    XMLapi api{page.dispatch(), log.logger(), fastTiming()};
};

TEST(PacketReader, CutsAtTheExactEndTagWhateverTheSegments) {
    const std::string a = "<KavoPlusPacket type=\"EventsAndStates\">\r\n<x/>\r\n</KavoPlusPacket>";
    const std::string b = "\r\n<KavoPlusPacket type=\"KeepAlive\"></KavoPlusPacket>";
    const std::string stream = a + b;
    // Every split of the stream into two reads gives the same two packets.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        PacketReader reader;
        std::vector<std::string> got;
        ASSERT_TRUE(reader.feed(stream.substr(0, cut), got));
        ASSERT_TRUE(reader.feed(stream.substr(cut), got));
        ASSERT_EQ(got.size(), 2u) << cut;
        EXPECT_EQ(got[0], a);
        EXPECT_EQ(got[1], b);  // the CR LF after a packet starts the next one
    }
    // A lower-case end tag does not end a packet; the packet grows until a right one comes.
    PacketReader reader;
    std::vector<std::string> got;
    reader.feed("<KavoPlusPacket></kavoPlusPacket>", got);
    EXPECT_TRUE(got.empty());
    reader.feed("<more/></KavoPlusPacket>", got);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], "<KavoPlusPacket></kavoPlusPacket><more/></KavoPlusPacket>");
}

TEST(PacketReader, APacketPastTheBoundWithoutItsEndIsRefused) {
    PacketReader reader;
    std::vector<std::string> got;
    const std::string chunk(64 * 1024, 'a');
    bool ok = true;
    std::size_t fed = 0;
    while (ok && fed <= kMaxPacketBytes + chunk.size()) {
        ok = reader.feed(chunk, got);
        fed += chunk.size();
    }
    EXPECT_FALSE(ok);
    EXPECT_GT(fed, kMaxPacketBytes);
    EXPECT_EQ(reader.pendingBytes(), 0u);
    // After the refusal the reader starts afresh.
    EXPECT_TRUE(reader.feed("<KavoPlusPacket></KavoPlusPacket>", got));
    EXPECT_EQ(got.size(), 1u);
}

TEST(Transcode, GivesAScriptStringOfTheUtf8TextWithoutLineBreaks) {
    struct Case {
        std::string packet, argument;
    } cases[] = {
        {"\xC0\x98", "\"\xD0\x90\xC2\x98\""},  // U+0410 and U+0098
        {"a\r\nb\nc\r", "\"abc\""},
        {"name=\"O'Brien\\x\"", "\"name=\\\"O'Brien\\\\x\\\"\""},
        {"\xB9", "\"\xE2\x84\x96\""},  // the numero sign
    };
    for (const Case& c : cases)
        EXPECT_EQ(transcodeXML(c.packet), c.argument) << c.packet;
    EXPECT_EQ(MsgScript("<a/>"), "handlers.msg(\"<a/>\")");
}

TEST(Transcode, PasswordsAreMaskedForTheTrafficLog) {
    EXPECT_EQ(MaskPasswords("<cam login=\"admin\" password=\"s3cr\xD0\xB5t\" x='1' password='pw'/>"),
              "<cam login=\"admin\" password=\"******\" x='1' password='**'/>");
    EXPECT_EQ(MaskPasswords("<d oldpassword=\"keep\" password=\"\"/>"), "<d oldpassword=\"keep\" password=\"\"/>");
}

TEST_F(ServerLink, PacketsReachThePageWholeAndInOrder) {
    api.setServer("127.0.0.1", server.port(), 0);
    ASSERT_TRUE(api.Run(""));
    ASSERT_TRUE(server.accept());
    // The first packet asks for the device tree and the pushed packets.
    EXPECT_NE(server.readUntil(kFirstPacket).find(kFirstPacket), std::string::npos);

    // One packet of several CR LF lines in three segments.
    const std::string packet =
        "<KavoPlusPacket type=\"EventsAndStates\">\r\n<state id=\"1\" name=\"\xC0 it's \\ here\"/>\r\n"
        "</KavoPlusPacket>\r\n";
    server.write(packet.substr(0, 20));
    std::this_thread::sleep_for(30ms);
    server.write(packet.substr(20, 40));
    std::this_thread::sleep_for(30ms);
    server.write(packet.substr(60) + "<KavoPlusPacket type=\"X\">\x98</KavoPlusPacket>\r\n" +
                 "<KavoPlusPacket type=\"Y\"></KavoPlusPacket>");
    ASSERT_TRUE(page.waitFor([&] { return page.msgs().size() >= 3; }));
    const auto msgs = page.msgs();
    EXPECT_EQ(msgs[0],
              "handlers.msg(\"<KavoPlusPacket type=\\\"EventsAndStates\\\"><state id=\\\"1\\\" name=\\\"\xD0\x90 it's "
              "\\\\ here\\\"/></KavoPlusPacket>\")");
    EXPECT_EQ(msgs[1], "handlers.msg(\"<KavoPlusPacket type=\\\"X\\\">\xC2\x98</KavoPlusPacket>\")");
    EXPECT_EQ(msgs[2], "handlers.msg(\"<KavoPlusPacket type=\\\"Y\\\"></KavoPlusPacket>\")");
    EXPECT_EQ(page.calls().front(), "handlers.connectionLost(false);");
    EXPECT_TRUE(log.has("Trying to connect to 127.0.0.1:"));
    EXPECT_TRUE(log.has("Connection established"));
    api.stop();
    EXPECT_EQ(api.keepAliveTasks(), 0);
}

TEST_F(ServerLink, ServerStopAndReturnAreToldOnceEachAndTheCutPacketIsDropped) {
    const int port = server.port();
    api.setServer("127.0.0.1", port, 1);
    ASSERT_TRUE(api.Run(""));
    ASSERT_TRUE(server.accept());
    server.write("<KavoPlusPacket type=\"Cut\"><part");
    server.stop();
    // Several failed attempts pass (50 ms apart) while the server is away.
    ASSERT_TRUE(page.waitFor([&] { return log.has("Connection closed: "); }));
    std::this_thread::sleep_for(600ms);
    server.listenOn(port);
    ASSERT_TRUE(server.accept());
    server.write("<KavoPlusPacket type=\"Whole\"></KavoPlusPacket>");
    ASSERT_TRUE(page.waitFor([&] { return !page.msgs().empty(); }));
    const std::vector<std::string> expected = {
        "handlers.connectionLost(false);", "handlers.connectionLost(true);", "handlers.connectionLost(false);",
        "handlers.msg(\"<KavoPlusPacket type=\\\"Whole\\\"></KavoPlusPacket>\")"};
    EXPECT_EQ(page.calls(), expected);
}

TEST_F(ServerLink, NoServerAtAllIsToldOnce) {
    int port;
    {
        FakeServer gone;
        port = gone.port();
    }
    api.setServer("127.0.0.1", port, 0);
    ASSERT_TRUE(api.Run(""));
    std::this_thread::sleep_for(500ms);
    api.stop();
    EXPECT_EQ(page.calls(), std::vector<std::string>{"handlers.connectionLost(true);"});
}

TEST_F(ServerLink, KeepAlivesEndWithTheirConnection) {
    api.setServer("127.0.0.1", server.port(), 3);  // 300 ms in the test's unit
    ASSERT_TRUE(api.Run(""));
    ASSERT_TRUE(server.accept());
    const std::string got = server.readUntil(std::string(kKeepAlivePacket), 5s);
    EXPECT_NE(got.find(kKeepAlivePacket), std::string::npos);
    EXPECT_EQ(api.keepAliveTasks(), 1);

    // Reconnects within the keep-alive period: still one keep-alive task.
    for (int i = 0; i < 3; ++i) {
        api.Reset();
        ASSERT_TRUE(server.accept());
        server.readUntil(kFirstPacket);
        EXPECT_LE(api.keepAliveTasks(), 1);
    }
    EXPECT_TRUE(page.waitFor([&] { return api.keepAliveTasks() == 1; }));
    // The new connection gets its keep-alive after its own period.
    EXPECT_NE(server.readUntil(kKeepAlivePacket, 5s).find(kKeepAlivePacket), std::string::npos);
    api.stop();
    EXPECT_EQ(api.keepAliveTasks(), 0);
}

TEST_F(ServerLink, AnEndlessPacketDropsTheConnection) {
    api.setServer("127.0.0.1", server.port(), 0);
    ASSERT_TRUE(api.Run(""));
    ASSERT_TRUE(server.accept());
    const std::string chunk(256 * 1024, 'x');
    std::size_t sent = 0;
    while (sent <= kMaxPacketBytes) {
        // The link may drop the connection before the last piece: its failure is expected.
        if (!server.tryWrite(chunk)) break;
        sent += chunk.size();
    }
    ASSERT_TRUE(page.waitFor([&] { return log.has("Connection closed: packet longer than"); }));
    // It connects again.
    ASSERT_TRUE(server.accept());
    EXPECT_TRUE(page.msgs().empty());
}

TEST_F(ServerLink, CommandsGoOutUnchangedAndTheTrafficLogMasksPasswords) {
    testsupport::TempFolder dir("kavox-link");
    const std::string trafficLog = dir.path + "/xml.log";
    // Without a connection a command is lost and logged.
    api.SendCommand("<KavoPlusPacket/>");
    EXPECT_TRUE(log.has("Can't send remote command"));

    api.setServer("127.0.0.1", server.port(), 0);
    ASSERT_TRUE(api.Run(trafficLog));
    ASSERT_TRUE(server.accept());
    server.readUntil(kFirstPacket);
    const std::string command =
        "<KavoPlusPacket type=\"Commands\"><Commands><Command id=\"1\" device=\"Д\"/></Commands></KavoPlusPacket>";
    ASSERT_TRUE(page.waitFor([&] { return !page.calls().empty(); }));
    api.SendCommand(command);
    EXPECT_NE(server.readUntil(command).find(command), std::string::npos);
    server.write("<KavoPlusPacket type=\"InitialStatus\"><cam password=\"\xE0\xE1\" login=\"l\"/></KavoPlusPacket>");
    ASSERT_TRUE(page.waitFor([&] { return !page.msgs().empty(); }));
    api.stop();
    EXPECT_TRUE(log.has("XML log file: " + trafficLog));
    EXPECT_EQ(testsupport::readFile(trafficLog),
              std::string(kSentMarker) + kFirstPacket + kSentMarker + command + kReceivedMarker +
                  "<KavoPlusPacket type=\"InitialStatus\"><cam password=\"**\" login=\"l\"/></KavoPlusPacket>");

    // A traffic log that cannot be opened refuses the start.
    XMLapi other(page.dispatch(), log.logger(), fastTiming());
    EXPECT_FALSE(other.Run(trafficLog + "/under-a-file"));
    EXPECT_FALSE(other.running());
}

}  // namespace
}  // namespace kavox::view

namespace kavox::view {
namespace {

TEST_F(ServerLink, KeepAliveZeroMeansFiveUnits) {
    api.setServer("127.0.0.1", server.port(), 0);  // 5 units of 100 ms
    ASSERT_TRUE(api.Run(""));
    ASSERT_TRUE(server.accept());
    const auto connected = std::chrono::steady_clock::now();
    ASSERT_NE(server.readUntil(kKeepAlivePacket, 5s).find(kKeepAlivePacket), std::string::npos);
    EXPECT_GE(std::chrono::steady_clock::now() - connected, 450ms);
}

TEST_F(ServerLink, AServerThatStopsReadingCannotHoldACommandLong) {
    api.setServer("127.0.0.1", server.port(), 60);
    ASSERT_TRUE(api.Run(""));
    ASSERT_TRUE(server.accept());
    server.readUntil(kFirstPacket);
    // Far more than the socket buffers take; the server reads nothing.
    const std::string huge(64 << 20, 'x');
    const auto start = std::chrono::steady_clock::now();
    api.SendCommand(huge);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);  // the send time-out is 500 ms
    EXPECT_TRUE(log.has("Can't send remote command"));
    // The broken stream is dropped and the link connects again.
    ASSERT_TRUE(server.accept());
    EXPECT_NE(server.readUntil(kFirstPacket).find(kFirstPacket), std::string::npos);
}

}  // namespace
}  // namespace kavox::view
