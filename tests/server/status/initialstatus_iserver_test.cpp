// A real TCP client on 127.0.0.1 asks the integration server for the initial status of the
// fixture complex and reads the reply with a strict XML parser.
#include "server/integration/iserver.h"
#include "tests/support/testfakes.h"
#include "server/status/initialstatus.h"

#include "common/clock.h"
#include "tests/server/status/statusfixture.h"
#include "tests/server/integration/tcptestutil.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kavox::status;
using statustest::ParseWire;
using statustest::ParsedPacket;
using testutil::Client;
using testutil::pumpUntil;

namespace {

// The line break belongs to the marker, so it leaves the buffer with its packet; left behind, it
// would make the later checks for an empty buffer fail.
const std::string kPacketEnd = "</KavoPlusPacket>\r\n";
const std::string kVersionReply =
    "<KavoPlusPacket type=\"ProtocolVersionInfo\">\r\n<version=\"1.19\"/>\r\n</KavoPlusPacket>\r\n";

// The body is inserted as it stands, without escaping, so callers pass finished XML elements.
std::string commands(const std::string& body) {
    return "<KavoPlusPacket type=\"Commands\"><Commands>" + body + "</Commands></KavoPlusPacket>";
}

// Each test gets its own server, fake clock and complex, with one client already connected.
class InitialStatusServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        testutil::app();
        kavox::SetClock(&clock_);
        server_ = std::make_unique<kavox::integration::IntegrationServer>();
        kavox::integration::RequestHandlers h;
        // Handlers are set before listening starts, so no request can arrive ahead of them.
        h.initialStatus = InitialStatusHandler(complex_.sources());
        server_->setHandlers(std::move(h));
        // Port 0 lets the system pick a free port, which serverPort() then gives to the client.
        ASSERT_TRUE(server_->listen(0));
        client_ = std::make_unique<Client>(server_->serverPort());
        // The tests start only once the server counts the connection as a client.
        ASSERT_TRUE(pumpUntil([&] { return server_->clients().used() == 1; }));
    }
    // Runs even when SetUp stopped at a failed assertion; resetting a pointer that is still null
    // does nothing. The clock is unset last, after the server is gone and before clock_ itself is
    // destroyed.
    void TearDown() override {
        client_.reset();
        server_.reset();
        kavox::SetClock(nullptr);
    }
    // Waits for one whole packet and takes it off the received bytes.
    std::string nextPacket() {
        // Stays empty if no whole packet arrives, which callers see as a failed check.
        std::string packet;
        pumpUntil([&] {
            const std::string& r = client_->received();
            const auto end = r.find(kPacketEnd);
            if (end == std::string::npos) return false;
            // Copied before the erase, because r refers to the same buffer that is cut next. Bytes
            // after the marker stay for the next call.
            packet = r.substr(0, end + kPacketEnd.size());
            client_->received().erase(0, packet.size());
            return true;
        });
        return packet;
    }

    // Members are destroyed in reverse order, so the clock and the complex outlive the server
    // whose handler was built from them.
    kavox::FakeClock clock_;
    statustest::Complex complex_;
    std::unique_ptr<kavox::integration::IntegrationServer> server_;
    std::unique_ptr<Client> client_;
};

}  // namespace

TEST_F(InitialStatusServerTest, WholeTreeInOneReplyToTheRequester) {
    // Sent in two pieces that split the command keyword.
    const std::string request = commands("<Command id=\"0\"/>");
    // The opening packet tag takes 32 characters, so the first 40 end in "<Command" and the second
    // piece begins with "s>".
    client_->send(request.substr(0, 40));
    testutil::pumpFor(20);
    client_->send(request.substr(40));
    const std::string wire = nextPacket();
    ASSERT_FALSE(wire.empty());
    const ParsedPacket p = ParseWire(wire);
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.type, "InitialStatus");
    // Stops here on a different count, since the loop compares devices with the expected entries
    // by position.
    ASSERT_EQ(p.devices.size(), complex_.tree.nodes.size());
    for (std::size_t i = 0; i < p.devices.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.devices[i].attrs.at("id"), std::to_string(i));
        EXPECT_EQ(p.devices[i].attrs.at("name"), complex_.expected[i].obj.Name);
        EXPECT_EQ(p.devices[i].attrs.at("level"), std::to_string(complex_.expected[i].obj.Level));
        EXPECT_EQ(p.devices[i].state.at("id"), std::to_string(complex_.expected[i].code));
        EXPECT_EQ(p.devices[i].state.at("name"), complex_.expected[i].stateName);
    }
    EXPECT_TRUE(client_->received().empty());
}

TEST_F(InitialStatusServerTest, OneObjectAloneAndNoAnswerForAnUnknownOne) {
    client_->send(commands("<Command id=\"1301\"><device type=\"2\" num1=\"5\" num2=\"3\" num3=\"3\"/></Command>"));
    const ParsedPacket one = ParseWire(nextPacket());
    ASSERT_EQ(one.error, "");
    ASSERT_EQ(one.devices.size(), 1u);
    // The object keeps its index in the whole tree, although it is the only device in this reply.
    EXPECT_EQ(one.devices[0].attrs.at("id"), "1");
    // Quotes, ampersand and angle brackets must come back unchanged after the parser has undone
    // their escaping.
    EXPECT_EQ(one.devices[0].attrs.at("name"), "Вход \"A\" & <B>");
    EXPECT_EQ(one.devices[0].state.at("name"), complex_.texts.t(8));

    // An address that matches nothing and a type 0 get no answer: the next reply the client sees
    // is the protocol version asked for after them.
    client_->send(commands("<Command id=\"1301\"><device type=\"2\" num1=\"5\" num2=\"9\" num3=\"3\"/></Command>"));
    client_->send(commands("<Command id=\"1301\"><device type=\"0\"/></Command>"));
    client_->send(commands("<Command id=\"2\"/>"));
    // An answer to either earlier command would be taken first here and fail the comparison, so
    // silence is shown without waiting for a timeout.
    EXPECT_EQ(nextPacket(), kVersionReply);
    EXPECT_TRUE(client_->received().empty());
}
