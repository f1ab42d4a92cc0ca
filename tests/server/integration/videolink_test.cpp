/*
 * Runs a VideoLinkServer and an AlarmTransferClient over loopback sockets and compares the exact
 * text that arrives. In the server tests setTreeKinds selects event lines, camera packets or queue
 * text, and tick() is called by hand with fixed times. Network work needs the Qt event loop, so
 * each step is pumped before its result is checked.
 */
#include "server/integration/videolink.h"
#include "server/integration/alarmtransfer.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

#include "common/datetime.h"
#include "common/packet/packet.h"
#include "tests/support/testdates.h"
#include "tests/server/integration/tcptestutil.h"

using namespace kavox;
using namespace kavox::integration;
using testutil::Client;
using testutil::pumpUntil;

namespace {

double at(int h, int mi, int s) { return testsupport::dateTime(2024, 3, 7, h, mi, s); }

class VideoLinkTest : public ::testing::Test {
protected:
    // The application object must exist before the server uses Qt sockets. Port 0 lets the system
    // choose a free port, which connectClient reads back.
    void SetUp() override {
        testutil::app();
        server_ = std::make_unique<VideoLinkServer>();
        ASSERT_TRUE(server_->listen(0));
    }
    // The client's connect does not wait, so this pumps until the server counts one client more; a
    // line sent earlier could miss the new client.
    std::unique_ptr<Client> connectClient() {
        const int before = server_->clients().used();
        auto c = std::make_unique<Client>(server_->serverPort());
        EXPECT_TRUE(pumpUntil([&] { return server_->clients().used() == before + 1; }));
        return c;
    }
    std::unique_ptr<VideoLinkServer> server_;
};

}  // namespace

TEST_F(VideoLinkTest, EventLineGoesToEveryClientOnlyWithoutCamerasOrQueues) {
    auto a = connectClient();
    auto b = connectClient();
    const std::string line = journal::videoEventLine(at(9, 5, 4), 20, "Вход", 3, 1, 5, 2);
    server_->sendEventLine(line);
    const std::string wire = packet::toWire(line);
    ASSERT_TRUE(pumpUntil([&] { return a->received() == wire && b->received() == wire; }));
    // The name arrives as four single bytes in code page 1251, and the hour has no leading zero.
    EXPECT_EQ(wire, "[start] 07.03.2024 9:05:04 20 \"\xc2\xf5\xee\xe4\" 3 1 5 2  [stop]");
    server_->setTreeKinds(true, false, false);  // a type-42 camera is configured
    server_->sendEventLine(line);
    // Silence can only be shown by waiting. The earlier text was not cleared, so a second line
    // would make it longer than wire.
    testutil::pumpFor(50);
    EXPECT_EQ(a->received(), wire);
}

TEST_F(VideoLinkTest, CameraPacketRepeatsEachTickUntilEchoed) {
    server_->setTreeKinds(true, false, false);
    auto a = connectClient();
    server_->addCamera(1, 7, 12, "Кам");
    server_->tick(at(10, 0, 0));
    const std::string first = server_->lastPacket();
    ASSERT_TRUE(pumpUntil([&] { return a->received() == first; }));
    a->received().clear();
    server_->tick(at(10, 0, 1));
    const std::string second = server_->lastPacket();
    EXPECT_NE(first, second);  // fresh time
    ASSERT_TRUE(pumpUntil([&] { return a->received() == second; }));
    a->send("anything else");
    testutil::pumpFor(30);
    EXPECT_FALSE(server_->cameras()[0].empty());
    // Only the echo of the current packet ends the repeats: the other text above left the camera
    // entry filled.
    a->send(second);
    ASSERT_TRUE(pumpUntil([&] { return server_->lastPacket().empty(); }));
    EXPECT_TRUE(server_->cameras()[0].empty());
    a->received().clear();
    server_->tick(at(10, 0, 2));
    testutil::pumpFor(50);
    EXPECT_EQ(a->received(), "");
}

TEST_F(VideoLinkTest, QueueTextEveryTickAndSilentClientClosedAtTwentiethTick) {
    server_->setTreeKinds(false, true, false);
    auto a = connectClient();
    server_->monitorQueue()[0] = 5;
    // The 5 is sent once: tick 2 already carries -1 in all eight places. The client never answers,
    // is still connected after tick 19 and is closed by tick 20.
    for (int t = 1; t <= 20; ++t) {
        server_->tick(at(10, 0, t));
        if (t == 1) {
            const std::string expected = "start 5 -1 -1 -1 -1 -1 -1 -1 finish";
            ASSERT_TRUE(pumpUntil([&] { return a->received() == expected; }));
            a->received().clear();
        }
        if (t == 2) {
            ASSERT_TRUE(pumpUntil([&] { return a->received() == "start -1 -1 -1 -1 -1 -1 -1 -1 finish"; }));
        }
        if (t == 19) {
            testutil::pumpFor(30);
            EXPECT_FALSE(a->closedByPeer());
        }
    }
    EXPECT_TRUE(pumpUntil([&] { return a->closedByPeer(); }));
}

TEST(AlarmTransferClient, SendsWaitingLinesThenClosesAndKeepsThemWhileDown) {
    testutil::app();
    journal::AlarmTransferQueue queue;
    AlarmTransferClient client(queue);
    // Nothing listens on the port yet: the lines stay.
    QTcpServer probe;
    // Listening briefly finds a free port number; after the close, the first attempt fails and the
    // second server can take the same number.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const uint16_t port = probe.serverPort();
    probe.close();
    client.setTarget("127.0.0.1", port);
    queue.push("1,2,0,010203,07032024,100000,0.0,0.0,40");
    queue.push("1,2,0,010203,07032024,100001,0.0,0.0,45");
    client.kick();
    ASSERT_TRUE(pumpUntil([&] { return !client.busy(); }));
    EXPECT_EQ(queue.size(), 2u);

    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, port));
    std::string got;
    bool closed = false;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = server.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, [&, s] { got += s->readAll().toStdString(); });
        QObject::connect(s, &QTcpSocket::disconnected, [&, s] {
            // Reads what is left before setting closed, so got is complete when the wait ends.
            got += s->readAll().toStdString();
            closed = true;
        });
    });
    client.kick();
    ASSERT_TRUE(pumpUntil([&] { return closed; }));
    // Lines are joined without a separator, so the final 40 of the first runs into the 1 of the
    // second as 401.
    EXPECT_EQ(got, "1,2,0,010203,07032024,100000,0.0,0.0,401,2,0,010203,07032024,100001,0.0,0.0,45");
    EXPECT_TRUE(queue.empty());
}
