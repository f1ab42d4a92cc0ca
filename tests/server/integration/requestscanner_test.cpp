/*
 * Feeds byte streams to a RequestScanner, cut in different places, and compares the requests it
 * hands out, written as short strings, with an expected list. A command may have to wait for its
 * attributes, so the tests check that cuts don't change the result, that a pause or a close
 * releases a command whose bytes are complete, and that overlong input can't make the scanner wait
 * or grow without end. scan() does the feeding; when given a scanner it keeps that scanner's state
 * between calls, so a test can place flushHeld between two pieces.
 */
#include "server/integration/requestscanner.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

using namespace kavox::integration;

namespace {

// A command is written as C, its id, then device id, level, type, num1, num2 and num3. A key the
// scanner did not read shows as 0, so C100(0,0,4,1,5,2) is command 100 for type 4 at 1, 5, 2 with
// no device id or level.
std::string describe(const Request& r) {
    std::ostringstream s;
    switch (r.kind) {
        case Request::Kind::KeepAlive: s << "K"; break;
        case Request::Kind::AlarmsReset: s << "R"; break;
        case Request::Kind::DbStart: s << "S"; break;
        case Request::Kind::Command:
            s << "C" << r.commandId << "(" << r.deviceId << "," << r.level << "," << r.type << "," << r.num1 << ","
              << r.num2 << "," << r.num3 << ")";
            break;
    }
    return s.str();
}

// All requests found when the stream arrives in the given pieces.
std::vector<std::string> scan(const std::vector<std::string>& pieces, RequestScanner* keep = nullptr) {
    RequestScanner local;
    // Without keep the scanner dies with this call, and nothing here flushes it. A command still
    // waiting for attributes at the end is therefore absent from the result, so such a stream must
    // carry whatever completes its last command.
    RequestScanner& sc = keep ? *keep : local;
    std::vector<std::string> out;
    for (const auto& p : pieces) {
        sc.feed(p, [&](const Request& r) { out.push_back(describe(r)); });
        // Checked after each piece, not just at the end, because the tail can shrink again once a
        // request completes.
        EXPECT_LE(sc.tailSize(), kMaxTailBytes);
    }
    return out;
}

using V = std::vector<std::string>;

}  // namespace

TEST(RequestScanner, TableOfChunks) {
    struct Case {
        const char* name;
        std::string stream;
        V expected;
    };
    // Which keys are read depends on the command: 100 takes only type and the three numbers, so
    // the id 7 in its device element stays 0 in the result, while 133 takes all six. In the last
    // case type=4 has been read when the next packet's tag ends the wait, so the numbers count 0
    // and the keep-alive still acts after the command.
    const Case cases[] = {
        {"keep-alive packet, any case", "<KavoPlusPacket type=\"KeepAlive\" />", {"K"}},
        {"keyword at the very end", "xx keepalive", {"K"}},
        {"lower and upper case", "keepalive KEEPALIVE", {"K", "K"}},
        {"type value with a line break still acts", "<KavoPlusPacket type=\"\nKeepAlive\" />", {"K"}},
        {"InitialStatus then subscribe, in order",
         "<KavoPlusPacket type=\"Commands\"><Commands><Command id=\"0\"/><Command id=\"10000\"/></Commands>"
         "</KavoPlusPacket>",
         {"C0(0,0,0,0,0,0)", "C10000(0,0,0,0,0,0)"}},
        {"element name Commands alone is no command", "<Commands></Commands> padding", {}},
        {"any byte between command and id", "command_id=\"2\"", {"C2(0,0,0,0,0,0)"}},
        {"blank between = and quote is no command", "command id= \"2\"", {}},
        {"empty id swallows up to the next quote, dropped", "<Command id=\"\"/><x a=\"5\"/> keepalive", {"K"}},
        {"non-integer id dropped", "<Command id=\"abc\"/>", {}},
        {"hex id accepted", "<Command id=\"$2\"/>", {"C2(0,0,0,0,0,0)"}},
        {"address attributes in a device element",
         "<KavoPlusPacket type=\"Commands\"><Commands><Command id=\"100\"><device id=\"7\" level=\"1\" type=\"4\" "
         "num1=\"1\" num2=\"5\" num3=\"2\" name=\"Выход\"/></Command></Commands></KavoPlusPacket>",
         {"C100(0,0,4,1,5,2)"}},
        {"remote test reads all six keys",
         "<Command id=\"133\"/><device id=\"12\" level=\"3\" type=\"3\" num1=\"2\" num2=\"4\" num3=\"1\"/>"
         "</KavoPlusPacket>",
         {"C133(12,3,3,2,4,1)"}},
        {"missing keys count 0 at the end of the request",
         "<Command id=\"101\" type=\"12\" num1=\"1\"/></KavoPlusPacket>", {"C101(0,0,12,1,0,0)"}},
        {"1301 with type 0 reads no address",
         "<Command id=\"1301\" type=\"0\" num1=\"5\"/></KavoPlusPacket>", {"C1301(0,0,0,0,0,0)"}},
        {"keyword in an echoed object name does nothing",
         "<device id=\"3\" name=\"dbstart keepalive alarmsreset command id=&quot;\" description=\"keepalive\" "
         "ip=\"dbstart\" login=\"x\" password=\"alarmsreset\"/>",
         {}},
        {"key inside an echoed name is not taken",
         "<Command id=\"100\"/><device name=\" type=\" type=\"3\" num1=\"1\" num2=\"2\" num3=\"3\"/>",
         {"C100(0,0,3,1,2,3)"}},
        {"alarm reset and new shift", "<KavoPlusPacket type=\"AlarmsReset\" /> dbstart", {"R", "S"}},
        {"garbage", std::string("\x00\xff<<<\"\"\"===command>>>idid", 24) + "keepalive", {"K"}},
        {"unterminated packet then a keep-alive packet",
         "<KavoPlusPacket type=\"Commands\"><Commands><Command id=\"100\"><device type=\"4\" "
         "<KavoPlusPacket type=\"KeepAlive\" />",
         {"C100(0,0,4,0,0,0)", "K"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scan({c.stream}), c.expected) << c.name;
    }
}

TEST(RequestScanner, RequestSplitAtEveryOffsetActsOnceInOrder) {
    // The stream holds each kind of request, plus the word keepalive inside a device name, which
    // must not act however the bytes are cut.
    const std::string stream =
        "<KavoPlusPacket type=\"KeepAlive\" />"
        "<KavoPlusPacket type=\"Commands\"><Commands><Command id=\"143\"/><device id=\"9\" name=\"keepalive\" "
        "type=\"3\" num1=\"1\" num2=\"2\" num3=\"4\"/><Command id=\"10000\"/></Commands></KavoPlusPacket>"
        "<KavoPlusPacket type=\"AlarmsReset\" />dbstart";
    const V whole = scan({stream});
    // Asserted first, because the comparisons below would prove nothing if the uncut result were
    // wrong.
    ASSERT_EQ(whole, (V{"K", "C143(0,0,3,1,2,4)", "C10000(0,0,0,0,0,0)", "R", "S"}));
    // The cut runs from 0 to the full size, so an empty piece before or after the stream is
    // covered as well.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        EXPECT_EQ(scan({stream.substr(0, cut), stream.substr(cut)}), whole) << "split at " << cut;
    }
    // One byte per read as well.
    V pieces;
    for (char ch : stream) pieces.emplace_back(1, ch);
    EXPECT_EQ(scan(pieces), whole);
}

TEST(RequestScanner, CommandWaitsForItsAttributesThenActsOnce) {
    RequestScanner sc;
    // Command 100 needs type, num1, num2 and num3; only two have arrived, so nothing acts yet.
    EXPECT_EQ(scan({"<Command id=\"100\"/><device type=\"4\" num1=\"1\""}, &sc), V{});
    // The last key completes the command, which acts without waiting for the closing tag. When
    // that tag comes it must find nothing left to carry out.
    EXPECT_EQ(scan({" num2=\"2\" num3=\"3\"/>"}, &sc), V{"C100(0,0,4,1,2,3)"});
    EXPECT_EQ(scan({"</KavoPlusPacket>"}, &sc), V{});
    // A tail this small shows that the bytes of the finished command were given up and can't be
    // scanned again.
    EXPECT_LT(sc.tailSize(), 32u);
}

TEST(RequestScanner, PauseCarriesOutHeldCommandsButNeverGuessesAValueStillArriving) {
    // Pieces, then a pause (flushHeld), then more pieces: what acts up to the pause and after it.
    // A command whose bytes stop inside a tag or a quoted value keeps waiting through the pause.
    struct Case {
        const char* name;
        std::string before, after;
        // atPause covers both what acted while the first piece was fed and what the pause
        // released; afterPause holds only what the second piece brings.
        V atPause, afterPause;
        // False does not mean that no bytes are kept. After a cut at <Comm or inside the command
        // id there is no command to hold yet, but the unfinished bytes stay and join the next
        // piece.
        bool heldThroughPause;
    };
    // The cut value shows why waiting matters: num1 stands at 1 when the pause comes and becomes
    // 12 with the next piece, so acting at the pause would address the wrong object. The closing
    // tag then ends the wait, and num2 and num3 count 0.
    const Case cases[] = {
        {"request without its closing tag", "<Command id=\"133\"/><device id=\"2\"/>", "</KavoPlusPacket>",
         {"C133(2,0,0,0,0,0)"}, {}, false},
        {"later command waits behind the held one", "<Command id=\"136\"/><device id=\"4\"/><Command id=\"2\"/>", "",
         {"C136(4,0,0,0,0,0)", "C2(0,0,0,0,0,0)"}, {}, false},
        {"value cut by the pause waits for the rest", "<Command id=\"100\" type=\"4\" num1=\"1",
         "2\"/></KavoPlusPacket>", {}, {"C100(0,0,4,12,0,0)"}, true},
        {"open quote waits for the value", "<Command id=\"133\"/><device id=\"", "2\"/></KavoPlusPacket>", {},
         {"C133(2,0,0,0,0,0)"}, true},
        {"tag cut by the pause waits for the rest", "<Command id=\"1\"/><dev", "ice id=\"3\"/>", {},
         {"C1(3,0,0,0,0,0)"}, true},
        {"command's own tag not closed", "<Command id=\"136\" ", "device id=\"6\"/>", {}, {"C136(6,0,0,0,0,0)"}, true},
        {"unfinished keyword joins the next bytes", "<Comm", "and id=\"2\"/>", {}, {"C2(0,0,0,0,0,0)"}, false},
        {"unfinished command id joins the next bytes", "<Command id=\"13", "6\"/><device id=\"5\"/></KavoPlusPacket>",
         {}, {"C136(5,0,0,0,0,0)"}, false},
        {"nothing held, nothing happens", "keepalive <Commands>", "", {"K"}, {}, false},
    };
    for (const auto& c : cases) {
        RequestScanner sc;
        V seen = scan({c.before}, &sc);
        sc.flushHeld(RequestScanner::End::Pause, [&](const Request& r) { seen.push_back(describe(r)); });
        // Must be checked before the second piece is fed, since that piece completes the command.
        EXPECT_EQ(sc.holdsCommand(), c.heldThroughPause) << c.name;
        EXPECT_EQ(seen, c.atPause) << c.name;
        EXPECT_EQ(scan({c.after}, &sc), c.afterPause) << c.name;
        EXPECT_FALSE(sc.holdsCommand()) << c.name;
        // A second pause must release nothing, otherwise a command already carried out would run
        // again.
        sc.flushHeld(RequestScanner::End::Pause,
                     [&](const Request& r) { ADD_FAILURE() << c.name << ": acted twice: " << describe(r); });
    }
}

TEST(RequestScanner, CloseCarriesOutHeldCommandsButDropsOnesCutInsideATag) {
    // After a close no more bytes can come, so a command cut inside a tag or a quoted value is
    // dropped where a pause would keep it waiting. One whose bytes end outside a tag acts with the
    // keys it has: type 4 and num1 1 give C100(0,0,4,1,0,0).
    const struct {
        const char* name;
        std::string stream;
        V atClose;
    } cases[] = {
        {"request without its closing tag", "<Command id=\"136\"/><device id=\"7\"/>", {"C136(7,0,0,0,0,0)"}},
        {"missing keys count 0", "<Command id=\"100\" type=\"4\" num1=\"1\"/>", {"C100(0,0,4,1,0,0)"}},
        {"open quote", "<Command id=\"133\"/><device id=\"", {}},
        {"value cut", "<Command id=\"100\" type=\"4\" num1=\"1", {}},
        {"tag cut", "<Command id=\"1\"/><dev", {}},
        {"the command before still acted", "<Command id=\"2\"/><Command id=\"133\"/><device id=\"", {"C2(0,0,0,0,0,0)"}},
    };
    for (const auto& c : cases) {
        RequestScanner sc;
        V seen = scan({c.stream}, &sc);
        sc.flushHeld(RequestScanner::End::Closed, [&](const Request& r) { seen.push_back(describe(r)); });
        EXPECT_EQ(seen, c.atClose) << c.name;
    }
}

TEST(RequestScanner, CommandNeverTakesTheNextRequestsAttributes) {
    // A control-off command without a device, then a request naming device 7: the command acts
    // with device 0 and the second request keeps its own device.
    const std::string stream =
        "<KavoPlusPacket type=\"Commands\"><Commands><Command id=\"136\"/></Commands></KavoPlusPacket>"
        "<KavoPlusPacket type=\"Commands\"><Commands><Command id=\"100\"><device id=\"7\" type=\"4\" "
        "num1=\"1\" num2=\"5\" num3=\"2\"/></Command></Commands></KavoPlusPacket>";
    // The closing tag of the first packet ends the wait of command 136. If it did not, the 7 from
    // the second packet would turn up as the device of 136 and switch a different object.
    const V expected{"C136(0,0,0,0,0,0)", "C100(0,0,4,1,5,2)"};
    EXPECT_EQ(scan({stream}), expected);
    for (std::size_t cut = 1; cut < stream.size(); ++cut)
        EXPECT_EQ(scan({stream.substr(0, cut), stream.substr(cut)}), expected) << "cut at " << cut;
}

TEST(RequestScanner, PacketTagInsideAnEchoedValueNeverEndsAWaitingCommand) {
    // The tag inside the echoed address is text: wherever the stream is cut, the command waits
    // for its device key and takes device 7, as it does when the stream comes in one read.
    const std::vector<std::string> streams = {
        "<Command id=\"1\"/><x ip=\"<KavoPlusPacket \" device id=\"7\"/>",
        "<Command id=\"136\"/><x name=\"a</KavoPlusPacket>b\"/><device id=\"7\"/>",
    };
    for (const std::string& stream : streams) {
        const V whole = scan({stream});
        // Asserted, because the next check reads whole[0].
        ASSERT_EQ(whole.size(), 1u) << stream;
        // The two streams use different command ids, so only the part from the bracket on is
        // compared.
        EXPECT_EQ(whole[0].substr(whole[0].find('(')), "(7,0,0,0,0,0)") << stream;
        for (std::size_t cut = 1; cut < stream.size(); ++cut)
            EXPECT_EQ(scan({stream.substr(0, cut), stream.substr(cut)}), whole) << stream << " cut at " << cut;
    }
}

TEST(RequestScanner, OverlongValuesAndRequestsResolveInsteadOfWaiting) {
    // A command whose keys run past the bound is no request: the scanner fails and takes nothing
    // more, rather than carrying it out with the keys it could not reach counted 0. What came
    // before it still acted.
    const struct {
        const char* name;
        // Fed as separate pieces, so the scanner already holds the command when the long run
        // arrives and must give up while waiting. The keepalive at the end shows whether it still
        // takes input afterwards.
        std::vector<std::string> pieces;
    } overlong[] = {
        {"endless bytes without the keys",
         {"keepalive <Command id=\"100\" type=\"4\"", std::string(16 << 10, 'z'), "keepalive"}},
        {"blanks before the device", {"keepalive <Command id=\"133\"/>", std::string(9000, ' '),
                                      "<device id=\"2\"/></Commands></KavoPlusPacket>keepalive"}},
        {"an attribute value that never closes",
         {"keepalive <Command id=\"136\"/><device id=\"" + std::string(9000, '1'), "\"/>keepalive"}},
    };
    for (const auto& c : overlong) {
        RequestScanner sc;
        // Only the keepalive ahead of the command acts. The one at the end is ignored because the
        // scanner has failed for good, unlike in the two checks after this loop, where no command
        // is waiting and a later keepalive still acts.
        EXPECT_EQ(scan(c.pieces, &sc), V{"K"}) << c.name;
        EXPECT_TRUE(sc.overflowed()) << c.name;
        EXPECT_EQ(sc.tailSize(), 0u) << c.name;
        // Even a close must not bring back the command that ran past the bound.
        sc.flushHeld(RequestScanner::End::Closed, [&](const Request& r) { ADD_FAILURE() << describe(r); });
    }
    // An echoed name that never closes is scanned like other bytes after its bound.
    EXPECT_EQ(scan({" name=\"" + std::string(9000, 'n') + " keepalive"}), V{"K"});
    // A command id that never closes is dropped.
    EXPECT_EQ(scan({"<Command id=\"1" + std::string(9000, '0'), " keepalive"}), V{"K"});
}

TEST(RequestScanner, TailIsBoundedWhateverAClientSends) {
    // Reads that leave the most behind: garbage, quotes, a keyword prefix, a command whose
    // attributes never end, an echoed value that never closes, each fed whole and byte by byte.
    const std::string hostile[] = {
        std::string(1 << 20, 'x'),
        std::string(kMaxTailBytes + 1, '"'),
        "keepaliv",
        "<Command id=\"136\" " + std::string(1 << 20, 'a'),
        "<Command id=\"136\" level=\"" + std::string(1 << 20, '1'),
        " name=\"" + std::string(1 << 20, 'n'),
        "<Command id=\"" + std::string(1 << 20, '1'),
    };
    for (const auto& h : hostile) {
        RequestScanner whole, bytewise;
        // The callback ignores its requests, since only the number of bytes left behind matters
        // here.
        whole.feed(h, [](const Request&) {});
        EXPECT_LE(whole.tailSize(), kMaxTailBytes) << h.substr(0, 24);
        std::size_t most = 0;
        // Three times the bound is enough to pass it and to see what follows, without feeding a
        // million single bytes for each long input.
        for (std::size_t i = 0; i < std::min<std::size_t>(h.size(), kMaxTailBytes * 3); ++i) {
            bytewise.feed(h.substr(i, 1), [](const Request&) {});
            // The highest tail seen is kept, because a peak in the middle would be lost if only
            // the final size were checked.
            most = std::max(most, bytewise.tailSize());
        }
        EXPECT_LE(most, kMaxTailBytes) << h.substr(0, 24);
    }
}

TEST(RequestScanner, IntegerForms) {
    int v = 0;
    EXPECT_TRUE(parseInt("10000", v));
    EXPECT_EQ(v, 10000);
    EXPECT_TRUE(parseInt("-5", v));
    EXPECT_EQ(v, -5);
    // Hexadecimal is taken with 0x as well as with the $ used in the table above: 1F is 16 + 15 =
    // 31.
    EXPECT_TRUE(parseInt("0x1F", v));
    EXPECT_EQ(v, 31);
    // Refused are input with no digits (empty, or a bare sign or prefix), a trailing letter, a
    // leading blank, and a number too large for a 32-bit int. The scanner drops a command whose id
    // fails this way, as with id="abc" in the table.
    for (const char* bad : {"", "+", "12a", " 1", "99999999999", "$"}) EXPECT_FALSE(parseInt(bad, v)) << bad;
}
