// An event recorded by the recorder reaches a subscribed TCP client within the next tick, as a
// well-formed Windows-1251 packet, and AddEventPush reaches it at once.
#include <gtest/gtest.h>

#include <QXmlStreamReader>

#include <unistd.h>

#include <filesystem>
#include <memory>

#include "common/clock.h"
#include "tests/support/testfakes.h"
#include "common/cp1251.h"
#include "common/datetime.h"
#include "server/integration/iserver.h"
#include "server/journal/recorder.h"
#include "server/tables/tables.h"
#include "tests/server/integration/tcptestutil.h"

using namespace kavox;
using testutil::Client;
using testutil::pumpUntil;

namespace {

// The recorder's two ways out to the network end here: queueDeviceBlock puts a block in the
// server's queue, where it stays until tick(), and pushPacket goes straight to pushNow. Both
// dereference server unchecked, so it must be set before the first event is recorded.
struct ServerOutputs : journal::RecorderOutputs {
    integration::IntegrationServer* server = nullptr;
    void showPopup(const std::string&, const std::string&) override {}
    bool videoLinkConnected() const override { return false; }
    void sendVideoLine(const std::string&) override {}
    void queueDeviceBlock(const packet::Lines& b) override { server->queueDeviceBlock(b); }
    void pushPacket(const packet::Lines& p) override { server->pushNow(p); }
};

// Names of the devices in a received packet text; empty when it is not well-formed.
std::vector<std::string> deviceNames(const std::string& wire) {
    std::vector<std::string> names;
    // The wire text is Windows-1251, so it is converted to UTF-8 before the reader sees it.
    QXmlStreamReader r(QString::fromStdString(text::toUtf8(wire)));
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == u"device") names.push_back(r.attributes().value("name").toString().toStdString());
    }
    // Malformed input ends the loop through atEnd(), so the error is checked only afterwards, and
    // names gathered before it are dropped. A damaged packet therefore can't pass with a partial
    // list.
    if (r.hasError()) return {};
    return names;
}

}  // namespace

TEST(RecorderToClient, QueuedEventsArriveAtTheNextTickPushedOnesAtOnce) {
    testutil::app();
    FakeClock clock;
    SetClock(&clock);
    const auto dir = std::filesystem::temp_directory_path() / ("journal_push_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // Everything that uses the clock or the directory lives in this inner block, so it is
        // destroyed before the clock is reset and the directory removed below.
        integration::IntegrationServer server;
        // Port 0 lets the system pick a free port, which the client then reads from serverPort().
        ASSERT_TRUE(server.listen(0));
        journal::ShiftTable table;
        ASSERT_TRUE(table.open(dir.string()));
        journal::JournalTexts texts;
        journal::RecorderSettings settings;
        settings.IntegrationUse = true;
        auto tables = std::make_unique<kavox::tables::DeviceTables>();
        journal::TablesLookup lookup(*tables, [](int) { return 0; }, [] { return 0; });
        ServerOutputs out;
        out.server = &server;
        journal::AlarmTransferQueue alarms;
        journal::Recorder rec(table, nullptr, texts, settings, lookup, out, alarms);

        Client c(server.serverPort());
        ASSERT_TRUE(pumpUntil([&] { return server.clients().used() == 1; }));
        c.send("<KavoPlusPacket type=\"Commands\"><Commands><Command id=\"10000\"/></Commands></KavoPlusPacket>");
        // Events are recorded only once the subscription shows in the slot; one recorded earlier
        // could miss this client and make the test depend on timing.
        ASSERT_TRUE(pumpUntil([&] { return server.clients().Slot[0].Subscribed; }));

        journal::EventArgs a;
        a.code = 20;
        a.devType = 3;
        a.num1 = 1, a.num2 = 5, a.num3 = 2;
        // Quotes, an ampersand and angle brackets would break the XML if they went out unescaped,
        // and deviceNames would then return an empty list.
        a.name = "Ворота \"А\" & <Б>";
        rec.AddEvent(a);
        a.name = "Второй 'B'";
        rec.AddEvent(a);
        // The event loop runs for a while here, so that a packet sent too early would have time to
        // arrive and fail the check.
        testutil::pumpFor(50);
        EXPECT_EQ(c.received(), "");  // nothing before the tick
        server.tick();
        ASSERT_TRUE(pumpUntil([&] { return c.received().find("</KavoPlusPacket>\r\n") != std::string::npos; }));
        EXPECT_EQ(deviceNames(c.received()), (std::vector<std::string>{"Ворота \"А\" & <Б>", "Второй 'B'"}));

        // Without clearing, the wait below would find the closing tag of the first packet and end
        // at once.
        c.received().clear();
        a.name = "Сразу";
        rec.AddEventPush(a);
        ASSERT_TRUE(pumpUntil([&] { return c.received().find("</KavoPlusPacket>\r\n") != std::string::npos; }));
        EXPECT_EQ(deviceNames(c.received()), std::vector<std::string>{"Сразу"});
        // A pushed event must not also wait in the queue, or the next tick would send it twice.
        // The table holds all three events, two queued and one pushed.
        EXPECT_TRUE(server.queueEmpty());
        EXPECT_EQ(table.rowCount(), 3);
    }
    SetClock(nullptr);
    std::filesystem::remove_all(dir);
}
