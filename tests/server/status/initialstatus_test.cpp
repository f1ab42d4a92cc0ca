/*
 * Checks the InitialStatus answer at three levels: the packet built from a small complex, the
 * state code derived from the device tables, and the text given to a code. The packet tests share
 * a fixture with a fake clock and one Complex; they build wire bytes, parse them back and compare
 * the attributes with the expected records. Node numbers written into these tests follow the order
 * in which Complex adds its objects. The state rule is tested by rows: the records a row uses are
 * reset, its setup fills them, and the result is compared.
 */
#include "server/status/initialstatus.h"
#include "tests/support/testfakes.h"

#include "common/clock.h"
#include "common/datetime.h"
#include "server/integration/requestscanner.h"
#include "tests/server/status/statusfixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kavox;
using namespace kavox::status;
using statustest::Complex;
using statustest::ParseWire;
using statustest::ParsedPacket;

namespace {

ParsedPacket parse(const std::string& wire) { return ParseWire(wire); }
// Joins all the pieces before parsing. A null answer becomes an empty ParsedPacket, whose error is
// empty too, so a caller has to check the device count to tell it from a good packet.
ParsedPacket parse(const std::unique_ptr<kavox::packet::PacketPieces>& pieces) {
    return pieces ? ParseWire(kavox::packet::allPieces(*pieces)) : ParsedPacket{};
}

// Installs the fake clock for the length of one test. TearDown runs before the members are
// destroyed, so the global pointer never outlives clock_.
class InitialStatusTest : public ::testing::Test {
protected:
    void SetUp() override { kavox::SetClock(&clock_); }
    void TearDown() override { kavox::SetClock(nullptr); }
    // The second value is a time in days: 3.0 / 86400.0 adds three seconds, which makes the
    // seconds part of the formatted time something other than zero.
    kavox::FakeClock clock_{0, 46000.5 + 3.0 / 86400.0};
    Complex c_;
};

}  // namespace

// Compares the packet with c_.expected by index. That works because Complex adds a record to the
// list and a node to the tree in the same step, and because the packet lists nodes in index order.
TEST_F(InitialStatusTest, WholeTreeListsEveryObjectOnceInTreeOrder) {
    const ParsedPacket p = parse(BuildInitialStatus(c_.sources()));
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.type, "InitialStatus");
    ASSERT_EQ(p.devices.size(), c_.tree.nodes.size());
    // The test does not advance the clock, so one formatted time serves for the state of each
    // object.
    const std::string now = kavox::FormatDateTime(clock_.now());
    for (std::size_t i = 0; i < p.devices.size(); ++i) {
        SCOPED_TRACE("node " + std::to_string(i));
        const auto& d = p.devices[i].attrs;
        const auto& want = c_.expected[i];
        EXPECT_EQ(d.at("id"), std::to_string(i));
        EXPECT_EQ(d.at("level"), std::to_string(want.obj.Level));
        // Type 111 is the one stored type here that is reported under another number, 99.
        EXPECT_EQ(d.at("type"), std::to_string(want.obj.Type == 111 ? 99 : want.obj.Type));
        EXPECT_EQ(d.at("num1"), std::to_string(want.obj.Num1));
        EXPECT_EQ(d.at("num2"), std::to_string(want.obj.Num2));
        EXPECT_EQ(d.at("num3"), std::to_string(want.obj.Num3));
        EXPECT_EQ(d.at("name"), want.obj.Name);  // & " < ' come through intact
        const auto& s = p.devices[i].state;
        EXPECT_EQ(s.at("id"), std::to_string(want.code));
        EXPECT_EQ(s.at("name"), want.stateName);
        EXPECT_EQ(s.at("datetime"), now);
    }
}

// The attributes of a device line depend on its type. Nodes 4 and 5 are the camera and the network
// device, 7 is the barrier input and 9 the call sensor, counted from the root as node 0.
TEST_F(InitialStatusTest, DeviceLinesByTypeInCommandZero) {
    const ParsedPacket p = parse(BuildInitialStatus(c_.sources()));
    ASSERT_EQ(p.error, "");
    // Camera with platform: its addresses and credentials as stored, no location.
    const auto& cam = p.devices[4].attrs;
    EXPECT_EQ(cam.at("ip"), "10.0.0.5");
    EXPECT_EQ(cam.at("login"), "admin");
    EXPECT_EQ(cam.at("password"), "p&ss<\"w'>");
    EXPECT_EQ(cam.at("ip2"), "10.0.0.6");
    // Checked as absent rather than empty: a camera line carries addresses where an ordinary line
    // carries a location.
    EXPECT_EQ(cam.count("lat"), 0u);
    EXPECT_EQ(p.devices[5].attrs.at("ip"), "10.0.0.9");
    EXPECT_EQ(p.devices[5].attrs.count("login"), 0u);
    // Ordinary objects: location, dk and option (2 call block, 1 barrier, 0 none).
    const auto& root = p.devices[0].attrs;
    EXPECT_EQ(root.at("dk"), "1");
    EXPECT_EQ(root.at("option"), "0");
    // An object without a configured location still has the attribute, written as zero with eight
    // decimals.
    EXPECT_EQ(root.at("lat"), "0.00000000");
    const auto& barrier = p.devices[7].attrs;
    EXPECT_EQ(barrier.at("dk"), "0");
    EXPECT_EQ(barrier.at("option"), "1");
    const auto& call = p.devices[9].attrs;
    EXPECT_EQ(call.at("option"), "2");
    EXPECT_EQ(call.at("lat"), "55.75000000");
    EXPECT_EQ(call.at("lon"), "-37.50000000");
    EXPECT_EQ(call.at("description"), "у ворот <2>");
}

// The arguments after the sources are type, Num1, Num2 and Num3. The id stays the index in the
// whole tree, so the one device of this packet has id 7 and not 0.
TEST_F(InitialStatusTest, OneObjectAskedAloneGivesJustThatObject) {
    // The barrier input, node 7: the located line without dk and option.
    const ParsedPacket p = parse(BuildInitialStatusOf(c_.sources(), 3, 2, 7, 2));
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.type, "InitialStatus");
    ASSERT_EQ(p.devices.size(), 1u);
    const auto& d = p.devices[0].attrs;
    EXPECT_EQ(d.at("id"), "7");
    EXPECT_EQ(d.at("level"), "2");
    EXPECT_EQ(d.at("name"), "Шлагбаум \"Север\"");
    EXPECT_EQ(d.count("dk"), 0u);
    EXPECT_EQ(d.count("option"), 0u);
    EXPECT_EQ(d.at("lat"), "0.00000000");
    // The tables hold 21 for the barrier input and 2 for its output, and that pair reads as 113.
    EXPECT_EQ(p.devices[0].state.at("id"), "113");

    // The block output reads 101 in answer to either command.
    const ParsedPacket out = parse(BuildInitialStatusOf(c_.sources(), 4, 2, 7, 1));
    ASSERT_EQ(out.devices.size(), 1u);
    EXPECT_EQ(out.devices[0].state.at("id"), "101");
    EXPECT_EQ(out.devices[0].state.at("name"), c_.texts.t(12));
}

// The lookup compares with the stored record, so the sensor is found as 111 and not by the 99 that
// the packet shows for it.
TEST_F(InitialStatusTest, OneObjectIsFoundOnlyByItsStoredTypeAndExactAddress) {
    const ParsedPacket sync = parse(BuildInitialStatusOf(c_.sources(), 111, 1, 0, 1));
    ASSERT_EQ(sync.devices.size(), 1u);
    EXPECT_EQ(sync.devices[0].attrs.at("type"), "99");
    EXPECT_TRUE(BuildInitialStatusOf(c_.sources(), 99, 1, 0, 1).empty());
    EXPECT_TRUE(BuildInitialStatusOf(c_.sources(), 2, 5, 3, 4).empty());  // no such address
    EXPECT_TRUE(BuildInitialStatusOf(c_.sources(), 0, 0, 0, 0).empty());  // type not above 0
    EXPECT_TRUE(BuildInitialStatusOf(c_.sources(), -2, 5, 3, 3).empty());

    // The first matching node wins when two objects share an address.
    tables::SCfgObj twin = c_.expected[1].obj;
    twin.Name = "Двойник";
    config::ObjNode n;
    n.obj = twin;
    // Appended under the root, the twin becomes the last node, 11, with the same type and address
    // as node 1. An answer with id 1 therefore shows that the search keeps the earlier node.
    c_.tree.append(0, n);
    const ParsedPacket first = parse(BuildInitialStatusOf(c_.sources(), 2, 5, 3, 3));
    ASSERT_EQ(first.devices.size(), 1u);
    EXPECT_EQ(first.devices[0].attrs.at("id"), "1");
}

// Command 0 answers with the whole tree and command 1301 with the one object named by type and
// numbers. Another command, here 2, gets a null pointer and not an empty packet.
TEST_F(InitialStatusTest, RequestDispatchByCommand) {
    kavox::integration::Request r;
    r.kind = kavox::integration::Request::Kind::Command;
    r.commandId = 0;
    EXPECT_EQ(parse(AnswerInitialStatus(c_.sources(), r)).devices.size(), c_.tree.nodes.size());
    r.commandId = 1301;
    r.type = 9;
    r.num1 = 2;
    r.num3 = 1;
    // The handler is a callable made from the sources. Going through it here, and through
    // AnswerInitialStatus for the other commands, covers both ways in.
    const ParsedPacket one = parse(InitialStatusHandler(c_.sources())(r));
    ASSERT_EQ(one.devices.size(), 1u);
    EXPECT_EQ(one.devices[0].attrs.at("name"), "Гулен");
    r.commandId = 2;
    EXPECT_EQ(AnswerInitialStatus(c_.sources(), r), nullptr);
}

// ---- state rule per object type ----------------------------------------------------------------

namespace {

// One row of the state rule: the address of an object, what the tables hold for it, and the code
// and control flag expected. The setup runs after the shared records are reset, so it needs to
// write only what differs from a fresh record.
struct StateCase {
    const char* what;
    int type, num1, num2, num3;
    std::function<void(tables::DeviceTables&)> setup;
    int code;
    bool controlled;
};

// Takes line and address as the configuration counts them, from 1, and turns them into table
// indexes: dev(t, 2, 7) is Dev[1][6]. A zero would wrap to a huge index, so rows with an address
// outside the tables leave their setup empty.
tables::TKavo_KoncentratorDev& dev(tables::DeviceTables& t, int line, int address) {
    return t.KavoSys->Dev[static_cast<std::size_t>(line - 1)][static_cast<std::size_t>(address - 1)];
}
// The Pemo-IP block sits at address 101 of its line, index 100, although the rows give Num1 as
// 255.
tables::TKavo_KoncentratorDev& pemo(tables::DeviceTables& t, int line) { return dev(t, line, 101); }
tables::TDarvoBl& block(tables::DeviceTables& t) { return t.DarvoSys->Kanal[2].Bl[9]; }   // channel 3, block 10
tables::TDarvoBl& block2(tables::DeviceTables& t) { return t.DarvoSys2->Bl[0][4]; }       // channel 1, block 5
// A fresh device record has no sections or units, and an object that points at one then reads as
// code 0 under control. Rows that expect a real section or unit state have to call this first.
void blockDevice(tables::TKavo_KoncentratorDev& d) {
    d.Sections.assign(tables::kBlockSections, tables::TDd{});
    d.Units.assign(tables::kBlockUnits, tables::TDd{});
}

// A barrier pair on Pemo-IP input 2 of line 4: input state, live alarm bit, previous state,
// output state.
std::function<void(tables::DeviceTables&)> barrierPair(int in, bool live, int prev, int out) {
    // The parameters are captured by value because the lambda runs long after barrierPair has
    // returned.
    return [=](tables::DeviceTables& t) {
        auto& p = pemo(t, 4);
        p.TordalFlag[1] = true;
        p.Controlled[1] = false;  // a barrier input is reported under control regardless
        p.State[1] = in;
        p.LastElemFlag[1] = live;
        p.PrevState[1] = prev;
        // Outputs follow the eight inputs in the same array, so output 2, the partner of input 2,
        // is element 8 + 2 - 1 = 9.
        p.State[9] = out;
    };
}

// Fills input 5 of channel 3, block 10, as a plain, barrier or call input. outIndex counts from
// zero, and -1 leaves the outputs as the reset made them.
std::function<void(tables::DeviceTables&)> blockPair(bool tordal, bool call, int in, int outIndex, int out) {
    return [=](tables::DeviceTables& t) {
        auto& b = block(t);
        auto& sd = b.Sd[4];  // input 5
        sd.Tordal = tordal;
        sd.ConnectBlock = call;
        // Off on purpose: the barrier and call rows still expect the object under control, while
        // the plain input row expects this false to come through.
        sd.Controlled = false;
        sd.State = in;
        if (outIndex >= 0) b.Iu[static_cast<std::size_t>(outIndex)].State = out;
    };
}

}  // namespace

TEST(ObjectStateTest, StateRulePerObjectType) {
    // Some rows need arithmetic. Unit 305 of Brisa-M is section 3, number 5, and sections 3 and 4
    // start at 26, giving unit 31. Unit 410 of Ombra starts at 100 and gives 110. For a Pemo-IP
    // barrier with a live alarm, output 100 reads 111 and output 101 reads 113, but a previous
    // state of 11 turns the latter into 111. When quiet, 101 reads 110 and 100 reads 112, or 110
    // after 11. An address that names no record gives code 0, under control.
    const std::vector<StateCase> cases = {
        {"sensor element 0", 1, 7, 0, 2, [](auto& t) { auto& d = dev(t, 2, 7); d.State[0] = 20; d.Controlled[0] = true; }, 20, true},
        {"Fjorn off control", 8, 7, 0, 2, [](auto& t) { auto& d = dev(t, 2, 7); d.State[0] = 1; d.Controlled[0] = false; }, 1, false},
        {"Ombra block element 0", 29, 7, 0, 2, [](auto& t) { auto& d = dev(t, 2, 7); d.State[0] = 10; d.Controlled[0] = true; }, 10, true},
        {"Brisa section 2 is element 1", 10, 7, 2, 2, [](auto& t) { auto& d = dev(t, 2, 7); d.State[1] = 21; d.Controlled[1] = true; }, 21, true},
        {"Hodan unit element", 21, 7, 1, 2, [](auto& t) { auto& d = dev(t, 2, 7); d.State[0] = 23; d.Controlled[0] = false; }, 23, false},
        {"concentrator past element 12", 2, 7, 13, 2, [](auto&) {}, 0, true},
        {"line 0 is outside the table", 2, 7, 1, 0, [](auto&) {}, 0, true},
        {"address 102 is outside the table", 1, 102, 0, 2, [](auto&) {}, 0, true},
        {"Pemo-IP output 2 is element 9", 12, 255, 2, 4, [](auto& t) { pemo(t, 4).State[9] = 101; pemo(t, 4).Controlled[9] = false; }, 101, true},
        {"Pemo-IP output 5 does not exist", 12, 255, 5, 4, [](auto& t) { pemo(t, 4).State[11] = 101; }, 0, true},
        {"Pemo-IP input with live alarm", 11, 255, 2, 4, [](auto& t) { auto& p = pemo(t, 4); p.State[1] = 1; p.LastElemFlag[1] = true; p.Controlled[1] = true; }, 20, true},
        {"Pemo-IP input own state", 11, 255, 2, 4, [](auto& t) { auto& p = pemo(t, 4); p.State[1] = 10; p.Controlled[1] = false; }, 10, false},
        {"barrier: live, output off", 11, 255, 2, 4, barrierPair(1, true, 0, 100), 111, true},
        {"barrier: live, output on, was opening", 11, 255, 2, 4, barrierPair(1, true, 11, 101), 111, true},
        {"barrier: live, output on", 11, 255, 2, 4, barrierPair(1, true, 0, 101), 113, true},
        {"barrier: live, output unknown", 11, 255, 2, 4, barrierPair(1, true, 0, 10), 0, true},
        {"barrier: quiet, output on", 11, 255, 2, 4, barrierPair(1, false, 0, 101), 110, true},
        {"barrier: quiet, output off, was opening", 11, 255, 2, 4, barrierPair(1, false, 11, 100), 110, true},
        {"barrier: quiet, output off", 11, 255, 2, 4, barrierPair(1, false, 0, 100), 112, true},
        {"barrier: no link", 11, 255, 2, 4, barrierPair(10, false, 0, 100), 17, true},
        {"barrier: undefined", 11, 255, 2, 4, barrierPair(0, false, 0, 100), 2, true},
        {"barrier: other input state", 11, 255, 2, 4, barrierPair(20, true, 0, 100), 0, true},
        {"Pemo-IP barrier input 6 has no output element", 11, 255, 6, 4,
         [](auto& t) { auto& p = pemo(t, 4); p.TordalFlag[5] = true; p.State[5] = 1; }, 0, true},
        {"relay 0 of module 3", 7, 3, 0, 0, [](auto& t) { t.Adam4068Sys->Module[2].State[0] = 101; }, 101, true},
        {"relay 8 does not exist", 7, 3, 8, 0, [](auto&) {}, 0, true},
        {"section 2", 27, 7, 200, 2,
         [](auto& t) { auto& d = dev(t, 2, 7); blockDevice(d); d.Sections[1].Values[0][0] = 20; d.Sections[1].Controlled = false; }, 20, false},
        {"section of a device without sections", 30, 7, 200, 2, [](auto&) {}, 0, true},
        {"Brisa-M unit 305 is unit 31", 28, 7, 305, 2,
         [](auto& t) { auto& d = dev(t, 2, 7); blockDevice(d); d.Units[31].UnitState = 21; d.Units[5].UnitState = 1; }, 21, true},
        {"Ombra unit 410 is unit 110", 31, 7, 410, 2,
         [](auto& t) { auto& d = dev(t, 2, 7); blockDevice(d); d.Units[110].UnitState = 23; d.Units[110].Controlled = false; }, 23, false},
        {"Ombra unit 112 is unit 12", 31, 7, 112, 2, [](auto& t) { auto& d = dev(t, 2, 7); blockDevice(d); d.Units[12].UnitState = 10; }, 10, true},
        {"Ombra unit 499 is past the units", 31, 7, 499, 2, [](auto& t) { blockDevice(dev(t, 2, 7)); }, 0, true},
        {"block input own state", 3, 3, 10, 5, blockPair(false, false, 20, -1, 0), 20, false},
        {"block barrier 21/1", 3, 3, 10, 5, blockPair(true, false, 21, -1, 0), 0, true},  // input 5 has no output 5
        {"block call 1/1", 3, 3, 10, 5, blockPair(false, true, 1, 1, 1), 143, true},
        {"block call 20/1", 3, 3, 10, 5, blockPair(false, true, 20, 1, 1), 144, true},
        {"block call 20/2", 3, 3, 10, 5, blockPair(false, true, 20, 1, 2), 145, true},
        {"block call other state", 3, 3, 10, 5, blockPair(false, true, 3, 1, 1), 3, true},
        {"block channel 5 is outside the table", 3, 5, 10, 5, [](auto&) {}, 0, true},
        {"block output on", 4, 3, 10, 2, [](auto& t) { block(t).Iu[1].State = 1; }, 101, true},
        {"block output off", 4, 3, 10, 2, [](auto& t) { block(t).Iu[1].State = 2; }, 100, true},
        {"block output 4 of the first table", 4, 3, 10, 4, [](auto&) {}, 0, true},
        {"second table output 2", 43, 1, 5, 2, [](auto& t) { block2(t).Iu[1].State = 1; }, 101, true},
        {"second table output 5 is the second group", 43, 1, 5, 5,
         [](auto& t) { block2(t).Iu2[1].State = 1; block2(t).Iu[1].State = 0; }, 101, true},
        {"second table output 7", 43, 1, 5, 7, [](auto&) {}, 0, true},
        {"camera", 25, 1, 0, 0, [](auto&) {}, 0, true},
        {"group", 0, 0, 0, 0, [](auto&) {}, 0, true},
    };
    // One set of tables (they are large); the records the cases touch start fresh each time.
    tables::DeviceTables t;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dev(t, 2, 7) = tables::TKavo_KoncentratorDev{};
        pemo(t, 4) = tables::TKavo_KoncentratorDev{};
        block(t) = tables::TDarvoBl{};
        block2(t) = tables::TDarvoBl{};
        t.Adam4068Sys->Module[2].Clear();
        // Has to follow the resets above, which would otherwise wipe what the row writes, and to
        // come before ObjectStateOf, which reads the tables as they stand.
        c.setup(t);
        tables::SCfgObj o;
        o.Type = c.type;
        o.Num1 = c.num1;
        o.Num2 = c.num2;
        o.Num3 = c.num3;
        const ObjectState s = ObjectStateOf(o, t);
        EXPECT_EQ(s.code, c.code);
        EXPECT_EQ(s.controlled, c.controlled);
    }
}

// Input 21 with output 1 or 2 gives 111 or 113, and input 1 with output 1 or 2 gives 112 or 110.
// Input 20 belongs to no pair and gives 0 instead of its own state.
TEST(ObjectStateTest, BlockBarrierAndSecondTableInputs) {
    // Barrier inputs 1..3 pair with the output of the same number, in both block tables.
    struct Row { int in, out, code; };
    tables::DeviceTables t;
    for (const Row r : {Row{21, 1, 111}, Row{21, 2, 113}, Row{1, 1, 112}, Row{1, 2, 110}, Row{20, 1, 0}}) {
        SCOPED_TRACE(r.code);
        t.DarvoSys->Kanal[2].Bl[9] = tables::TDarvoBl{};
        t.DarvoSys2->Bl[0][4] = tables::TDarvoBl{};
        // Both tables get the same values for input 3 and output 3, so one expected code serves
        // for both object types.
        for (tables::TDarvoBl* b : {&block(t), &block2(t)}) {
            b->Sd[2].Tordal = true;
            b->Sd[2].Controlled = false;
            b->Sd[2].State = r.in;
            b->Iu[2].State = r.out;
        }
        for (int type : {3, 33}) {
            tables::SCfgObj o;
            o.Type = type;
            // Type 3 is looked up in the first table at channel 3, block 10, and type 33 in the
            // second at channel 1, block 5. These are the records that block() and block2()
            // return.
            o.Num1 = type == 3 ? 3 : 1;
            o.Num2 = type == 3 ? 10 : 5;
            o.Num3 = 3;
            const ObjectState s = ObjectStateOf(o, t);
            EXPECT_EQ(s.code, r.code) << "type " << type;
            // The input was set off control above; as a barrier it is reported under control all
            // the same.
            EXPECT_TRUE(s.controlled);
        }
    }
}

// One code can have several names. Code 23 reads differently for types 9, 91, 21 and 1, and code 2
// takes the first text only for type 11 with the barrier flag, not for type 2 with the same flag.
// Codes without a name, such as 14 and 201, give an empty string and no error.
TEST(StateNameTest, NamesByCodeAndType) {
    kavox::journal::JournalTexts texts;
    // Replaces the text behind code 113. The row for 113 expects this string, which shows that the
    // name is read from the texts passed in and is not fixed in the code.
    texts.table1Str[29] = "Открыто ключом (загружено)";  // a text as lang1.ini gave it
    struct Row { int code, type; bool barrier; std::string name; };
    const std::vector<Row> rows = {
        {0, 0, false, texts.t(1)},
        {2, 11, true, texts.t(1)},
        {2, 11, false, "Конф. изм. (пульт)"},
        {2, 2, true, "Конф. изм. (пульт)"},
        {17, 11, true, texts.t(5)},
        {17, 1, false, "Неисправность линии"},
        {15, 1, false, "Перевод в режим \"Раб. с пультом\""},
        {23, 9, false, "Тревога - СРАБОТКА(Луч \"чужой\")"},
        {23, 91, false, "Тревога - СРАБОТКА(Зона 1)"},
        {23, 21, false, "Тревога - НЕИСПРАВНОСТЬ"},
        {23, 1, false, "Тревога - СРАБОТКА(Луч 1)"},
        {24, 9, false, "Тревога - СРАБОТКА(Луч \"свой\")"},
        {24, 21, false, "Тревога - СРАБОТКА(Луч 2)"},
        {25, 111, false, "Тревога - СИНХР.ИЗМ."},
        {25, 1, false, texts.t(9)},
        {101, 4, false, texts.t(12)},
        {113, 3, false, "Открыто ключом (загружено)"},
        {138, 10, false, "Послана ком. \"Завершение раб. с пультом\""},
        {145, 3, false, texts.t(32)},
        {175, 10, false, "Зона3 включена"},
        {200, 0, false, texts.t(5)},
        {201, 0, false, ""},
        {14, 0, false, ""},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(StateName(r.code, r.type, r.barrier, texts), r.name) << "code " << r.code << " type " << r.type;
    }
}

// Written in pieces of any size the packet is the whole packet, and it carries the times taken at
// the request even when its pieces are written later.
TEST_F(InitialStatusTest, PiecesMakeTheWholePacketAsAtTheRequest) {
    const std::string whole = BuildInitialStatus(c_.sources());
    ASSERT_EQ(parse(whole).error, "");
    // The sizes run from one byte, where a piece still has to make progress, to 1048576 bytes,
    // which is meant to take the whole small packet at once.
    for (const std::size_t size : {std::size_t{1}, std::size_t{97}, std::size_t{4096}, std::size_t{1} << 20}) {
        SCOPED_TRACE(size);
        const auto pieces = InitialStatusPieces(c_.sources());
        std::string out;
        int count = 0;
        while (pieces->next(out, size)) ++count;
        EXPECT_EQ(out, whole);
        // The count of bytes left has to reach zero exactly when next() has nothing more to give.
        EXPECT_EQ(pieces->remainingBytes(), 0u);
        if (size == 1) {
            // The complex has 11 nodes, so this asks for at least 10 pieces. A writer that ignored
            // the size and gave everything at once would pass the comparison above but fail here.
            EXPECT_GT(count, static_cast<int>(c_.tree.nodes.size()) - 2);  // about one block a piece
        }
    }
    const auto taken = InitialStatusPieces(c_.sources());
    std::string first;
    // Takes only the first piece, so the rest is still unwritten when the clock moves.
    taken->next(first, 1);
    clock_.advance(5000);  // the pieces are written five seconds after the request
    // Proves that the five seconds show in a packet built now. Without this the final comparison
    // could pass even if the pieces read the clock late.
    EXPECT_NE(BuildInitialStatus(c_.sources()), whole);
    // allPieces gives what is left after the first piece, so the two parts join without a gap or a
    // repeat.
    first += kavox::packet::allPieces(*taken);
    EXPECT_EQ(first, whole);
}
