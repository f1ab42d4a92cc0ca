#include "server/integration/iserver.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "common/cp1251.h"
#include "tests/server/integration/tcptestutil.h"

using namespace kavox;
using namespace kavox::integration;
using testutil::Client;
using testutil::pumpUntil;

namespace {

const std::string kSubscribe =
    "<KavoPlusPacket type=\"Commands\"><Commands><Command id=\"10000\"/></Commands></KavoPlusPacket>";
const std::string kKeepAlive = "<KavoPlusPacket type=\"KeepAlive\" />";
const std::string kVersionReply =
    "<KavoPlusPacket type=\"ProtocolVersionInfo\">\r\n<version=\"1.19\"/>\r\n</KavoPlusPacket>\r\n";

packet::Lines block(const std::string& name, int code) {
    return packet::deviceBlock(packet::deviceLocated({4, 1, 3, 1, 5, 2, name}, 0, 0, ""),
                               packet::stateLine(code, "2024-03-01 10:00:00", "Тревога - СРАБОТКА"));
}

class IServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        testutil::app();
        testutil::raiseFileLimit();
        server_ = std::make_unique<IntegrationServer>();
        ASSERT_TRUE(server_->listen(0));
        port_ = server_->serverPort();
    }
    void TearDown() override { server_.reset(); }

    // Connects a client and waits until it holds a slot.
    std::unique_ptr<Client> connectClient() {
        const int before = server_->clients().used();
        auto c = std::make_unique<Client>(port_);
        EXPECT_TRUE(pumpUntil([&] { return server_->clients().used() == before + 1; }));
        return c;
    }
    void subscribe(Client& c) {
        const int before = subscribedCount();
        c.send(kSubscribe);
        ASSERT_TRUE(pumpUntil([&] { return subscribedCount() == before + 1; }));
    }
    int subscribedCount() const {
        int n = 0;
        for (const auto& s : server_->clients().Slot) n += s.Subscribed ? 1 : 0;
        return n;
    }

    std::unique_ptr<IntegrationServer> server_;
    uint16_t port_ = 0;
};

}  // namespace

TEST_F(IServerTest, SubscribedClientsGetOnePacketPerTickUnsubscribedNone) {
    auto a = connectClient();
    auto b = connectClient();
    auto idle = connectClient();
    subscribe(*a);
    subscribe(*b);
    server_->queueDeviceBlock(block("Вход \"A\" & <B>", 20));
    server_->queueDeviceBlock(block("Второй", 21));
    server_->tick();
    const std::string expected = packet::toWire(packet::joinLines(packet::eventsAndStatesPacket([] {
        packet::Lines l = block("Вход \"A\" & <B>", 20);
        const packet::Lines m = block("Второй", 21);
        l.insert(l.end(), m.begin(), m.end());
        return l;
    }())));
    ASSERT_TRUE(pumpUntil([&] { return a->received().size() >= expected.size() && b->received().size() >= expected.size(); }));
    EXPECT_EQ(a->received(), expected);
    EXPECT_EQ(b->received(), expected);
    EXPECT_NE(expected.find("name=\"\xc2\xf5\xee\xe4 &quot;A&quot; &amp; &lt;B&gt;\""), std::string::npos);
    // The queue is empty after the tick; the next tick sends nothing.
    EXPECT_TRUE(server_->queueEmpty());
    server_->tick();
    testutil::pumpFor(100);
    EXPECT_EQ(a->received(), expected);
    EXPECT_EQ(idle->received(), "");
}

TEST_F(IServerTest, EventBookAndEventsInOneTickStaySeparatePackets) {
    auto a = connectClient();
    subscribe(*a);
    server_->queueDeviceBlock(block("X", 20));
    packet::Lines book = {packet::packetOpen(packet::kEventBook), "<devices>"};
    const auto b = block("Y", 1);
    book.insert(book.end(), b.begin(), b.end());
    book.insert(book.end(), {"</devices>", "</KavoPlusPacket>"});
    server_->queueEventBook(book);
    server_->queueDeviceBlock(block("Z", 21));
    const std::string text = server_->queuedText();
    server_->tick();
    const std::string wire = packet::toWire(text);
    ASSERT_TRUE(pumpUntil([&] { return a->received().size() >= wire.size(); }));
    EXPECT_EQ(a->received(), wire);
    // Three complete packets in order: events, book, events.
    std::size_t opens = 0, closes = 0;
    for (std::size_t p = text.find("<KavoPlusPacket"); p != std::string::npos; p = text.find("<KavoPlusPacket", p + 1))
        ++opens;
    for (std::size_t p = text.find("</KavoPlusPacket>"); p != std::string::npos; p = text.find("</KavoPlusPacket>", p + 1))
        ++closes;
    EXPECT_EQ(opens, 3u);
    EXPECT_EQ(closes, 3u);
    EXPECT_LT(text.find("name=\"X\""), text.find("EventBook"));
    EXPECT_LT(text.find("EventBook"), text.find("name=\"Z\""));
}

TEST_F(IServerTest, SilentClientDroppedAtTheTenthTickKeepAliveClientKept) {
    auto silent = connectClient();
    auto talker = connectClient();
    for (int t = 1; t <= 30; ++t) {
        if (t % 5 == 0) {
            talker->send(kKeepAlive);
            ASSERT_TRUE(pumpUntil([&] { return server_->clients().Slot[1].Counter == 0; }));
        }
        server_->tick();
        testutil::pumpFor(t == 9 || t == 10 ? 50 : 0);
        if (t < 10) {
            EXPECT_FALSE(silent->closedByPeer()) << "tick " << t;
        }
        if (t == 10) {
            EXPECT_TRUE(pumpUntil([&] { return silent->closedByPeer(); }, 2000)) << "tick " << t;
        }
    }
    EXPECT_FALSE(talker->closedByPeer());
    EXPECT_EQ(server_->connectionCount(), 1);
}

TEST_F(IServerTest, IntervalOneClosesAtFirstTickWithoutPush) {
    server_->setKeepAliveInterval(1);
    auto a = connectClient();
    subscribe(*a);
    server_->queueDeviceBlock(block("X", 20));
    server_->tick();
    ASSERT_TRUE(pumpUntil([&] { return a->closedByPeer(); }));
    EXPECT_EQ(a->received(), "");
}

TEST_F(IServerTest, ThousandClientsAndTheNextIsClosedAtOnce) {
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < net::TiNetSys::kSlotCount; ++i) {
        clients.push_back(std::make_unique<Client>(port_));
        if (i % 40 == 39) {  // stay within the listen backlog of 50
            ASSERT_TRUE(pumpUntil([&] { return server_->clients().used() == i + 1; }, 10000));
        }
    }
    ASSERT_TRUE(pumpUntil([&] { return server_->clients().used() == 1000; }, 10000));
    Client extra(port_);
    ASSERT_TRUE(pumpUntil([&] { return extra.closedByPeer(); }, 5000));
    EXPECT_EQ(server_->connectionCount(), 1000);
    // The table still serves: the last client gets its answer.
    clients.back()->send("<Command id=\"2\"/>");
    ASSERT_TRUE(pumpUntil([&] { return clients.back()->received().size() >= kVersionReply.size(); }));
    EXPECT_EQ(clients.back()->received(), kVersionReply);
    // A freed slot is taken by the next connection.
    clients.front()->close();
    ASSERT_TRUE(pumpUntil([&] { return server_->clients().used() == 999; }));
    Client again(port_);
    ASSERT_TRUE(pumpUntil([&] { return server_->clients().used() == 1000; }));
    EXPECT_FALSE(again.closedByPeer());
}

TEST_F(IServerTest, HostileInputLeavesTheConnectionAnswering) {
    auto a = connectClient();
    a->send(std::string("\x00\x01\xff<<garbage>>\"\"\"", 17));
    a->send("<KavoPlusPacket type=\"Commands\"><Commands><Command id=\"100\"><device type=\"4\" ");  // never ends
    a->send("<KavoPlusPacket type=\"Commands\"><Commands><Comm");
    testutil::pumpFor(50);
    EXPECT_EQ(a->received(), "");
    a->send("and id=\"2\"/></Commands></KavoPlusPacket>");
    ASSERT_TRUE(pumpUntil([&] { return a->received().size() >= kVersionReply.size(); }));
    EXPECT_EQ(a->received(), kVersionReply);
    for (int t = 0; t < 5; ++t) server_->tick();
    EXPECT_EQ(server_->clients().Slot[0].Counter, 5);
    a->send("<KavoPlusPacket type=\"Keep");
    a->send("Alive\" />");
    ASSERT_TRUE(pumpUntil([&] { return server_->clients().Slot[0].Counter == 0; }));
    EXPECT_FALSE(a->closedByPeer());
}

TEST_F(IServerTest, OneClientsResetDropsNoOtherAndThePushGoesOn) {
    auto a = connectClient();
    auto b = connectClient();
    auto c = connectClient();
    subscribe(*a);
    subscribe(*c);
    b->reset();
    ASSERT_TRUE(pumpUntil([&] { return server_->connectionCount() == 2; }));
    server_->queueDeviceBlock(block("X", 20));
    const std::string expected = packet::toWire(server_->queuedText());
    server_->tick();
    ASSERT_TRUE(pumpUntil([&] { return a->received() == expected && c->received() == expected; }));
    EXPECT_FALSE(a->closedByPeer());
    EXPECT_FALSE(c->closedByPeer());
}

TEST_F(IServerTest, PushNowReachesLiveSubscribersOnly) {
    auto a = connectClient();
    auto idle = connectClient();
    subscribe(*a);
    const packet::Lines p = packet::eventsAndStatesPacket(block("X", 20));
    server_->pushNow(p);
    const std::string expected = packet::toWire(packet::joinLines(p));
    ASSERT_TRUE(pumpUntil([&] { return a->received() == expected; }));
    EXPECT_EQ(server_->clients().Slot[0].Counter, 0);  // counters untouched
    EXPECT_TRUE(server_->queueEmpty());
    testutil::pumpFor(50);
    EXPECT_EQ(idle->received(), "");
}

TEST_F(IServerTest, RequestsReachTheirHandlersWithCounterRules) {
    std::vector<int> seen;
    RequestHandlers h;
    h.console = [&](const Request& r) { seen.push_back(r.kind == Request::Kind::Command ? r.commandId : -1); };
    h.remoteCommand = [&](const Request& r) {
        if (r.num1 == 99) throw std::runtime_error("abandoned");
        seen.push_back(r.commandId * 10 + r.type);
    };
    h.initialStatus = [&](const Request& r) {
        return packet::piecesOf(packet::toWire(packet::joinLines({packet::packetOpen(packet::kInitialStatus), "</KavoPlusPacket>"})));
    };
    server_->setHandlers(h);
    auto a = connectClient();
    for (int t = 0; t < 3; ++t) server_->tick();
    // A failing command leaves the counter alone.
    a->send("<Command id=\"100\" type=\"4\" num1=\"99\"/></KavoPlusPacket>");
    testutil::pumpFor(100);
    EXPECT_EQ(server_->clients().Slot[0].Counter, 3);
    a->send("<Command id=\"101\" type=\"4\" num1=\"1\"/></KavoPlusPacket><Command id=\"136\" device id=\"3\"/>"
            "</KavoPlusPacket><KavoPlusPacket type=\"AlarmsReset\"/><Command id=\"0\"/>");
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 3 && !a->received().empty(); }));
    EXPECT_EQ(seen, (std::vector<int>{1014, 136, -1}));
    EXPECT_EQ(server_->clients().Slot[0].Counter, 0);
    EXPECT_EQ(a->received(), "<KavoPlusPacket type=\"InitialStatus\">\r\n</KavoPlusPacket>\r\n");
}

TEST_F(IServerTest, HeldCommandActsAfterAQuietTimeOrWhenItsConnectionCloses) {
    std::vector<std::string> seen;
    RequestHandlers h;
    h.console = [&](const Request& r) { seen.push_back(std::to_string(r.commandId) + ":" + std::to_string(r.deviceId)); };
    server_->setHandlers(h);
    auto a = connectClient();
    auto b = connectClient();
    for (int t = 0; t < 3; ++t) server_->tick();
    // The request never gets its closing tag: the command acts once the client has been quiet.
    const auto sent = std::chrono::steady_clock::now();
    a->send("<KavoPlusPacket type=\"Commands\"><Commands><Command id=\"133\"/><device id=\"2\"/>");
    ASSERT_TRUE(pumpUntil([&] { return !seen.empty(); }, 10000));
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count(),
              kHeldCommandIdleMs);
    EXPECT_EQ(seen, (std::vector<std::string>{"133:2"}));
    EXPECT_EQ(server_->clients().Slot[0].Counter, 0);
    // The closing tag that comes later acts no second time.
    a->send("</Commands></KavoPlusPacket>");
    testutil::pumpFor(kHeldCommandIdleMs + 100);
    EXPECT_EQ(seen.size(), 1u);
    // A client that closes straight after such a request: the command acts with the close.
    b->send("<Command id=\"136\"/><device id=\"7\"/>");
    b->close();
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 2 && server_->connectionCount() == 1; }, 10000));
    EXPECT_EQ(seen[1], "136:7");
}

// A client that writes its request in two calls, the second arriving after a gap longer than a
// TCP retransmission, gets the command it meant: a key or value cut off is never taken as 0, and
// the request acts as soon as the packet's closing tag arrives.
TEST_F(IServerTest, RequestInTwoPiecesIsCarriedOutWhole) {
    std::vector<std::string> seen;
    RequestHandlers h;
    h.console = [&](const Request& r) { seen.push_back(std::to_string(r.commandId) + ":" + std::to_string(r.deviceId)); };
    h.remoteCommand = [&](const Request& r) {
        seen.push_back(std::to_string(r.commandId) + ":" + std::to_string(r.type) + "," + std::to_string(r.num1) + "," +
                       std::to_string(r.num2) + "," + std::to_string(r.num3));
    };
    server_->setHandlers(h);
    const std::string open = "<KavoPlusPacket type=\"Commands\"><Commands>";
    const std::string close = "</Commands></KavoPlusPacket>";
    const struct {
        const char* name;
        std::string first, second;
        std::string acted;
    } cases[] = {
        {"open quote of the device id", open + "<Command id=\"133\"/><device id=\"", "2\"/>" + close, "133:2"},
        {"between the command and its device", open + "<Command id=\"133\"/>", "<device id=\"2\"/>" + close, "133:2"},
        {"inside the device tag's name", open + "<Command id=\"136\"/><dev", "ice id=\"4\"/>" + close, "136:4"},
        {"inside an address value", open + "<Command id=\"101\"/><device type=\"4\" num1=\"1\" num2=\"5\" num3=\"",
         "2\"/>" + close, "101:4,1,5,2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        auto a = connectClient();
        a->send(c.first);
        testutil::pumpFor(500);  // the rest of the request is late
        const auto sent = std::chrono::steady_clock::now();
        a->send(c.second);
        ASSERT_TRUE(pumpUntil([&] { return !seen.empty(); }, 10000));
        // The closing tag ends the request: no quiet time is waited for.
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count(),
                  kHeldCommandIdleMs);
        EXPECT_EQ(seen, std::vector<std::string>{c.acted});
        a->close();
        ASSERT_TRUE(pumpUntil([&] { return server_->connectionCount() == 0; }));
        EXPECT_EQ(seen.size(), 1u);
    }

    // A value cut off waits through any quiet time and is dropped when its connection closes. The
    // client b, whose request lacks only its closing tag, acts after the quiet time: by then a's
    // quiet time, which began first, has passed as well.
    seen.clear();
    auto a = connectClient();
    auto b = connectClient();
    a->send(open + "<Command id=\"133\"/><device id=\"");
    testutil::pumpFor(20);
    b->send(open + "<Command id=\"133\"/><device id=\"9\"/>");
    ASSERT_TRUE(pumpUntil([&] { return !seen.empty(); }, 10000));
    EXPECT_EQ(seen, std::vector<std::string>{"133:9"});
    a->close();
    ASSERT_TRUE(pumpUntil([&] { return server_->connectionCount() == 1; }));
    EXPECT_EQ(seen, std::vector<std::string>{"133:9"});
}

// The request bound cuts the connection's input with an error: 9,000 blanks before the device do
// not make the command a remote test of every channel.
TEST_F(IServerTest, RequestPastTheBoundClosesTheConnectionInsteadOfCuttingItsKeys) {
    std::vector<std::string> seen, logged;
    RequestHandlers h;
    h.console = [&](const Request& r) { seen.push_back(std::to_string(r.commandId) + ":" + std::to_string(r.deviceId)); };
    server_->setHandlers(h);
    server_->setLog([&](const std::string& line) { logged.push_back(line); });
    auto a = connectClient();
    auto b = connectClient();
    a->send("<KavoPlusPacket type=\"Commands\"><Commands><Command id=\"133\"/>" + std::string(9000, ' ') +
            "<device id=\"2\"/></Commands></KavoPlusPacket>");
    ASSERT_TRUE(pumpUntil([&] { return a->closedByPeer(); }));
    EXPECT_TRUE(seen.empty());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("connection closed"), std::string::npos) << logged[0];
    // The other client is served as before.
    b->send("<KavoPlusPacket type=\"Commands\"><Commands><Command id=\"2\"/></Commands></KavoPlusPacket>");
    ASSERT_TRUE(pumpUntil([&] { return b->received() == kVersionReply; }));
    EXPECT_EQ(server_->connectionCount(), 1);
}

TEST_F(IServerTest, FailingAlarmResetHandlerLeavesTheServerServing) {
    std::vector<int> seen;
    RequestHandlers h;
    h.console = [&](const Request& r) {
        seen.push_back(static_cast<int>(r.kind));
        if (r.kind == Request::Kind::AlarmsReset) throw std::runtime_error("reset failed");
    };
    server_->setHandlers(h);
    auto a = connectClient();
    a->send("<KavoPlusPacket type=\"AlarmsReset\"/>");
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 1; }));
    // The same connection is still answered, and its next request still acts.
    a->send("<KavoPlusPacket type=\"Commands\"><Commands><Command id=\"2\"/></Commands></KavoPlusPacket>dbstart");
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 2 && a->received() == kVersionReply; }));
    EXPECT_EQ(seen, (std::vector<int>{static_cast<int>(Request::Kind::AlarmsReset),
                                      static_cast<int>(Request::Kind::DbStart)}));
    EXPECT_EQ(server_->connectionCount(), 1);
}

// A subscribed client that stops reading is closed, logged, once more than its limit waits for
// it, instead of missing pushes and going on; a client that reads gets every push meanwhile.
TEST_F(IServerTest, ClientThatStopsReadingIsClosedAndTheOthersMissNothing) {
    std::vector<std::string> logged;
    server_->setLog([&](const std::string& line) { logged.push_back(line); });
    auto stalled = connectClient();
    const int32_t hs = server_->connectionHandles().front();
    auto reader = connectClient();
    subscribe(*stalled);
    subscribe(*reader);
    const std::string big(1 << 20, 'x');  // a 1 MiB object name per push
    const std::string wire = packet::toWire(packet::joinLines(packet::eventsAndStatesPacket(block(big, 1))));
    int pushes = 0;
    for (; pushes < 200 && server_->hasConnection(hs); ++pushes) {
        server_->queueDeviceBlock(block(big, 1));
        server_->tick();
        stalled->send(kKeepAlive);  // alive, but it never reads
        reader->send(kKeepAlive);
        ASSERT_TRUE(pumpUntil([&] {
            reader->poll();
            return reader->received().size() >= wire.size() * static_cast<std::size_t>(pushes + 1);
        }, 20000));
    }
    // Closed once its limit was passed: the kernel's buffers took some of it, the server held
    // the rest up to the limit.
    ASSERT_FALSE(server_->hasConnection(hs)) << pushes << " pushes";
    EXPECT_GT(static_cast<int64_t>(pushes) * static_cast<int64_t>(wire.size()), net::SlotServer::kMaxUnsentBytes);
    EXPECT_EQ(server_->connectionCount(), 1);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("connection closed"), std::string::npos) << logged[0];
    // The reader got every push whole.
    EXPECT_EQ(reader->received().size(), wire.size() * static_cast<std::size_t>(pushes));
    EXPECT_EQ(reader->received().find(wire), 0u);
    // The stalled client, reading at last, finds its connection closed.
    EXPECT_TRUE(pumpUntil([&] { return stalled->closedByPeer(); }, 20000));
}

TEST_F(IServerTest, RequestsArrivingWhileAHandlerWaitsActOnceAfterIt) {
    // The first command's handler runs a nested event loop (as a message box does) while its
    // client and another client send commands: each acts once, never inside another handler.
    std::vector<int> seen;
    int depth = 0, deepest = 0;
    std::unique_ptr<Client> a, b;
    const auto command = [](int id) {
        return "<KavoPlusPacket type=\"Commands\"><Commands><Command id=\"" + std::to_string(id) +
               "\" type=\"4\"/></Commands></KavoPlusPacket>";
    };
    RequestHandlers h;
    h.remoteCommand = [&](const Request& r) {
        deepest = std::max(deepest, ++depth);
        seen.push_back(r.commandId);
        if (seen.size() == 1) {
            a->send(command(101));
            b->send(command(146));
            testutil::pumpFor(300);
        }
        --depth;
    };
    server_->setHandlers(h);
    a = connectClient();
    b = connectClient();
    a->send(command(100));
    ASSERT_TRUE(pumpUntil([&] { return seen.size() >= 3; }));
    testutil::pumpFor(100);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], 100);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 101), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 146), 1);
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(server_->connectionCount(), 2);
}

TEST_F(IServerTest, ListenerRestartsAtTheNextTick) {
    auto a = connectClient();
    server_->stopListening();
    EXPECT_TRUE(pumpUntil([&] { return a->closedByPeer(); }));
    EXPECT_EQ(server_->tick(), "iServer: -");
    EXPECT_TRUE(server_->isListening());
}

namespace {

// A packet of known bytes produced piece by piece, counting how many pieces were asked for.
class CountedPieces final : public packet::PacketPieces {
public:
    CountedPieces(std::string wire, int& asked) : pieces_(packet::piecesOf(std::move(wire))), asked_(asked) {}
    bool next(std::string& out, std::size_t bytes) override {
        ++asked_;
        return pieces_->next(out, bytes);
    }
    std::size_t remainingBytes() const override { return pieces_->remainingBytes(); }

private:
    std::unique_ptr<packet::PacketPieces> pieces_;
    int& asked_;
};

std::string patterned(std::size_t size, char first) {
    std::string s(size, ' ');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(first + static_cast<char>(i % 23));
    return s;
}

}  // namespace

// Large writes and packets produced in pieces reach the client whole and in write order, with
// small writes made meanwhile behind them; the pieces are produced as the client reads, not all
// at the first write; and other clients are answered while the pieces go out.
TEST_F(IServerTest, LargeWritesGoOutInPiecesInWriteOrder) {
    auto a = connectClient();
    auto other = connectClient();
    const int32_t h = server_->connectionHandles().front();
    const std::string first = patterned(3u << 20, 'a');
    const std::string packetBytes = patterned(5u << 20, 'A');
    int asked = 0;
    server_->sendTo(h, first);
    server_->sendPieces(h, std::make_unique<CountedPieces>(packetBytes, asked));
    server_->sendTo(h, std::string("push after the packet"));
    EXPECT_LT(asked, 5);  // not produced at once: the client has read nothing yet
    EXPECT_EQ(server_->unsentBytes(h),
              static_cast<int64_t>(first.size() + packetBytes.size() + std::string("push after the packet").size()));

    // Meanwhile the other client is answered.
    other->send("<KavoPlusPacket type=\"Commands\"><Commands><Command id=\"2\"/></Commands></KavoPlusPacket>");
    ASSERT_TRUE(pumpUntil([&] { return other->received() == kVersionReply; }));

    const std::string expected = first + packetBytes + "push after the packet";
    ASSERT_TRUE(pumpUntil(
        [&] {
            a->poll();
            return a->received().size() >= expected.size();
        },
        20000));
    EXPECT_TRUE(a->received() == expected);
    EXPECT_GT(asked, 5);
    EXPECT_EQ(server_->unsentBytes(h), 0);
}

// The largest complex's InitialStatus (about 28.5 MB, produced in pieces) fits the limit of a
// client that has not read yet, with the pushes written behind it: once it reads, it gets them
// all, whole and in order.
TEST_F(IServerTest, WholeInitialStatusAndThePushesBehindItFitTheLimit) {
    auto a = connectClient();
    const int32_t h = server_->connectionHandles().front();
    const std::string packetBytes = patterned(29u << 20, 'A');
    const std::string push = patterned(1u << 20, 'a');
    int asked = 0;
    server_->sendPieces(h, std::make_unique<CountedPieces>(packetBytes, asked));
    for (int i = 0; i < 20; ++i) {
        server_->sendTo(h, push);
        testutil::pumpFor(5);
    }
    EXPECT_TRUE(server_->hasConnection(h));
    const std::size_t expected = packetBytes.size() + 20 * push.size();
    ASSERT_TRUE(pumpUntil(
        [&] {
            a->poll();
            return a->received().size() >= expected;
        },
        30000))
        << a->received().size();
    const std::string& got = a->received();
    ASSERT_EQ(got.size(), expected);
    EXPECT_TRUE(got.compare(0, packetBytes.size(), packetBytes) == 0);
    for (std::size_t off = packetBytes.size(); off < got.size(); off += push.size())
        EXPECT_TRUE(got.compare(off, push.size(), push) == 0) << "push at " << off;
}

// Many clients that stop reading: past the total bound the connections that hold the most are
// closed (each logged) until the rest fits; the others keep everything and receive it whole.
TEST_F(IServerTest, ManyStalledClientsPastTheTotalBoundLoseTheLargestFirst) {
    constexpr int64_t kTotal = 24 << 20;
    server_->setOutputLimits(net::SlotServer::kMaxUnsentBytes, kTotal);
    std::vector<std::string> logged;
    server_->setLog([&](const std::string& line) { logged.push_back(line); });
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 8; ++i) clients.push_back(connectClient());
    const auto handles = server_->connectionHandles();
    // Client i is written (i + 1) * 3 MiB and reads nothing: 108 MiB in all, far past the bound.
    std::vector<std::string> sent(clients.size());
    for (std::size_t i = 0; i < clients.size(); ++i) {
        sent[i] = patterned((i + 1) * (3u << 20), static_cast<char>('A' + i));
        server_->sendTo(handles[i], sent[i]);
    }
    ASSERT_TRUE(pumpUntil([&] { return !logged.empty(); }));
    testutil::pumpFor(50);
    // What the closed ones held (from the log) is no less than what any open one holds.
    int64_t leastClosed = INT64_MAX, total = 0, mostOpen = 0;
    for (const auto& line : logged) {
        const auto at = line.find("holding ");
        ASSERT_NE(at, std::string::npos) << line;
        leastClosed = std::min<int64_t>(leastClosed, std::stoll(line.substr(at + 8)));
    }
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        if (!server_->hasConnection(handles[i])) continue;
        open.push_back(i);
        total += server_->heldBytes(handles[i]);
        mostOpen = std::max(mostOpen, server_->heldBytes(handles[i]));
    }
    EXPECT_LE(total, kTotal);
    EXPECT_GE(leastClosed, mostOpen);
    EXPECT_EQ(logged.size() + open.size(), clients.size());
    ASSERT_FALSE(open.empty());
    EXPECT_EQ(open.front(), 0u) << "the client written the least stays";
    // The open ones read now and get all they were sent; the closed ones see the close.
    for (std::size_t i = 0; i < clients.size(); ++i) {
        if (std::find(open.begin(), open.end(), i) == open.end()) {
            EXPECT_TRUE(pumpUntil([&] { return clients[i]->closedByPeer(); })) << i;
            continue;
        }
        ASSERT_TRUE(pumpUntil([&] { return clients[i]->received().size() >= sent[i].size(); }, 20000)) << i;
        EXPECT_TRUE(clients[i]->received() == sent[i]) << i;
    }
}

// A burst of connects to every slot is taken by the kernel's listen queue at once, before the
// server accepts any of them: no connect waits for the kernel to retry it.
TEST_F(IServerTest, ListenQueueHoldsABurstOfConnectsToEverySlot) {
    std::vector<int> fds;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port_);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < net::TiNetSys::kSlotCount; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fds.push_back(fd);
    }
    // Without running the event loop (nothing is accepted), every handshake completes at once;
    // a connect beyond the queue would only complete after the first SYN retry, a second later.
    int connected = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
    std::vector<bool> done(fds.size(), false);
    while (connected < static_cast<int>(fds.size()) && std::chrono::steady_clock::now() < end) {
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (done[i]) continue;
            pollfd p{fds[i], POLLOUT, 0};
            if (::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT)) {
                int err = 0;
                socklen_t len = sizeof err;
                ::getsockopt(fds[i], SOL_SOCKET, SO_ERROR, &err, &len);
                if (err == 0) {
                    done[i] = true;
                    ++connected;
                }
            }
        }
    }
    EXPECT_EQ(connected, net::TiNetSys::kSlotCount);
    ASSERT_TRUE(pumpUntil([&] { return server_->clients().used() == net::TiNetSys::kSlotCount; }, 20000));
    for (int fd : fds) ::close(fd);
}
