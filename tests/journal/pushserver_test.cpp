// wardlog's push server with real TCP clients on 127.0.0.1: keep-alives (split across reads,
// any letter case), silent clients dropped, EventBook packets delivered as well-formed XML, and
// a listener that cannot open retried at later ticks.
#include "common/cp1251.h"
#include "journal/logic/eventbook.h"
#include "journal/logic/pushserver.h"
#include "tests/server/integration/tcptestutil.h"

#include <QTcpServer>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace kavox;
using namespace kavox::wardlog;
using testutil::Client;
using testutil::pumpUntil;

namespace {

// Gives each test its own server on a port the system picks, so tests neither share clients nor
// collide on a fixed port. Events only move while the loop is pumped, so the tests alternate
// sending, pumping and tick().
class PushServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        testutil::app();
        server_ = std::make_unique<PushServer>();
        // Counted in ticks by the tests: a client that sends no keep-alive must be gone by the
        // third tick().
        server_->setKeepAliveInterval(3);
        server_->setHostName("vm");
        ASSERT_TRUE(server_->listen(0));
        port_ = server_->serverPort();
    }
    // Returns only once the server has registered the client. A TCP connect can succeed before the
    // server's event loop accepts it, and a tick() in between would miss the newcomer. The check
    // is an EXPECT because ASSERT macros need a void function.
    std::unique_ptr<Client> connectClient() {
        const int before = server_->clients().used();
        auto c = std::make_unique<Client>(port_);
        EXPECT_TRUE(pumpUntil([&] { return server_->clients().used() == before + 1; }));
        return c;
    }
    // The attributes of every device and state element of the packets received, parsed as XML.
    static std::vector<QXmlStreamAttributes> elements(const std::string& wire, const QString& name, int* packets) {
        std::vector<QXmlStreamAttributes> out;
        const QString text = QString::fromStdString(text::toUtf8(wire));
        *packets = 0;
        // Splitting removes the closing tag, so the next line puts it back before parsing. Two
        // packets give two parts plus an empty tail, which is skipped, and *packets becomes 2.
        for (const QString& one : text.split(QStringLiteral("</KavoPlusPacket>\r\n"), Qt::SkipEmptyParts)) {
            QXmlStreamReader xml(one + QStringLiteral("</KavoPlusPacket>"));
            // atEnd() also turns true on a parse error, so malformed XML ends the loop and is
            // reported by hasError() below.
            while (!xml.atEnd()) {
                if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == name) out.push_back(xml.attributes());
            }
            EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
            ++*packets;
        }
        return out;
    }

    std::unique_ptr<PushServer> server_;
    uint16_t port_ = 0;
};

TEST_F(PushServerTest, KeepAliveKeepsAClientASilentOneIsDropped) {
    auto talker = connectClient();
    auto silent = connectClient();
    auto other = connectClient();  // sends text without the keyword
    // Six ticks are twice the interval, so the talker survives only if its keep-alives renew it.
    for (int tick = 0; tick < 6; ++tick) {
        // The keyword in mixed case, split between two reads; then other text.
        talker->send("<KavoPlusPacket type=\"Keep");
        // Pumping here makes the server read the first half alone; it has to keep it until the
        // rest arrives.
        testutil::pumpFor(20);
        talker->send("ALIVE\" />");
        other->send("<KavoPlusPacket type=\"Commands\"/>");
        testutil::pumpFor(20);
        const QString status = server_->tick();
        // On the third tick only the talker is still counted. The status shows the 0 given to
        // listen(), not the port in port_.
        if (tick == 2) {
            EXPECT_EQ(status.toStdString(), "iServer: vm:0 Клиентов: 1");
        }
    }
    EXPECT_TRUE(pumpUntil([&] { return silent->closedByPeer() && other->closedByPeer(); }));
    EXPECT_FALSE(talker->closedByPeer());
    EXPECT_EQ(server_->connectionCount(), 1);
    EXPECT_EQ(server_->clients().used(), 1);
}

TEST_F(PushServerTest, EventBookPacketsReachEveryClientAsWellFormedXml) {
    // A packet queued while nobody is connected is dropped at the tick.
    WorkRow row;
    row.Ecnt = 5;
    row.Edt = "2019-11-04 10:11:12";
    row.Etype = 20;
    row.Ename = "Тревога - СРАБОТКА";
    row.Dtype = 111;
    row.Dnum1 = 5, row.Dnum3 = 7;
    row.Dname = "Ворота & <Север>";
    DeviceTables tables;
    // If this packet were kept instead of dropped, the clients below would receive three packets,
    // not two.
    server_->queuePacket(EventBookFor(tables, row));
    server_->tick();
    EXPECT_TRUE(server_->queue().empty());

    auto a = connectClient();
    auto b = connectClient();
    server_->queuePacket(EventBookFor(tables, row));
    row.Dtype = 7;
    row.Dname = "Реле \"1\"";
    server_->queuePacket(EventBookFor(tables, row));
    server_->tick();
    for (Client* c : {a.get(), b.get()}) {
        ASSERT_TRUE(pumpUntil([&] {
            const std::string& r = c->received();
            // The second search starts just past the first closing tag, so the wait ends only when
            // both packets are in. With no tag yet, npos + 1 wraps to 0 and the search fails
            // again.
            return r.size() > 30 && r.find("</KavoPlusPacket>", r.find("</KavoPlusPacket>") + 1) != std::string::npos;
        }));
        int packets = 0;
        const auto devices = elements(c->received(), QStringLiteral("device"), &packets);
        EXPECT_EQ(packets, 2);
        ASSERT_EQ(devices.size(), 2u);
        EXPECT_EQ(devices[0].value(QStringLiteral("name")).toString().toStdString(), "Ворота & <Север>");
        // Nothing was put into the tables: type 111 goes out as 99, with id 0 and a zero latitude,
        // although the row has Dnum1 and Dnum3 set.
        EXPECT_EQ(devices[0].value(QStringLiteral("type")).toString(), QStringLiteral("99"));
        EXPECT_EQ(devices[0].value(QStringLiteral("id")).toString(), QStringLiteral("0"));
        EXPECT_EQ(devices[0].value(QStringLiteral("lat")).toString(), QStringLiteral("0.00000000"));
        EXPECT_EQ(devices[1].value(QStringLiteral("name")).toString().toStdString(), "Реле \"1\"");
        const auto states = elements(c->received(), QStringLiteral("state"), &packets);
        ASSERT_EQ(states.size(), 2u);
        EXPECT_EQ(states[0].value(QStringLiteral("datetime")).toString(), QStringLiteral("2019-11-04 10:11:12"));
        // The state's id is the row's Etype, 20, not its Ecnt, 5.
        EXPECT_EQ(states[0].value(QStringLiteral("id")).toString(), QStringLiteral("20"));
        // Lines end with CR LF, the text is Windows-1251.
        EXPECT_EQ(c->received().rfind("<KavoPlusPacket type=\"EventBook\">\r\n<devices>\r\n", 0), 0u);
    }
}

TEST(PushServerListener, ATakenPortIsRetriedAtLaterTicks) {
    testutil::app();
    QTcpServer holder;
    // Holding a system-chosen port guarantees that the server's first attempt fails.
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    const uint16_t port = holder.serverPort();
    PushServer server;
    // The failed call still leaves the port remembered, since the later ticks get no port of their
    // own.
    EXPECT_FALSE(server.listen(port));
    EXPECT_EQ(server.tick().toStdString(), "iServer: -");
    EXPECT_EQ(server.tick().toStdString(), "iServer: -");
    holder.close();
    server.tick();  // opens the listener
    EXPECT_TRUE(server.isListening());
    // A real connection proves that the reopened listener is on the port first asked for.
    Client c(port);
    EXPECT_TRUE(pumpUntil([&] { return server.clients().used() == 1; }));
}

}  // namespace
