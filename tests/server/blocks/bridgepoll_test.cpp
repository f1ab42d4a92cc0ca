// The version-3 block line over a stand-in of the bridge library on a fake clock. The stand-in
// plays the blocks of each channel from the wire layout: a request B5 addr FE cmd 00 sum sent
// with SendPacket is answered by the addressed block with B5 FE addr 9E 00 d0 d1 sum (sum of
// bytes 1..6), which the next GetShortInputBuffer returns (byte 63 the count).
#include "server/blocks/bridgepoll.h"

#include "common/objecttypes.h"
#include "tests/support/testfakes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

namespace {

using kavox::blocks::BridgeLine;
using kavox::journal::EventArgs;
using Bytes = std::vector<uint8_t>;

struct Events : kavox::poll::PollEvents {
    std::vector<EventArgs> rows;
    void AddEvent(const EventArgs& a) override { rows.push_back(a); }
    void AddEventPush(const EventArgs& a) override { rows.push_back(a); }
    // A filter left at 0 matches everything, so count(11) counts that code for every type, block
    // and input.
    int count(int code, int type = 0, int num2 = 0, int num3 = 0) const {
        int n = 0;
        for (const auto& a : rows)
            n += a.code == code && (type == 0 || a.devType == type) && (num2 == 0 || a.num2 == num2) &&
                 (num3 == 0 || a.num3 == num3);
        return n;
    }
};

struct Host : kavox::blocks::BridgeHost {
    int level = 0, alarms = 0;
    std::vector<std::string> status;
    std::map<int, int> pictures;
    std::vector<int> reactions;
    void showPicture(int node, int picture) override { pictures[node] = picture; }
    void raiseAlarm(int l) override {
        ++alarms;
        // Keeps the level of the latest alarm only; alarms tells how many there were.
        level = l;
    }
    void bridgeStatus(const std::string& text) override { status.push_back(text); }
    // Receives the reactions the block line does not carry out itself, and checks that each run
    // names the block line as its source.
    void otherReaction(const kavox::tables::SCfgObj& o, kavox::poll::ReactionRun& run) override {
        EXPECT_EQ(run.source, kavox::poll::ReactionSource::BlockLine);
        reactions.push_back(o.Type);
    }
};

// A block reports an alarm (d1 bits 0..3, bit 7 the tamper) until it is told it was read (148).
struct Block {
    uint8_t levels = 0;  // d0 bits 0..3
    uint8_t alarms = 0;  // d1 bits 0..3 and 7
    bool tamper = false; // the tamper level (d0 bit 5)
    bool output = false;
    // A silent block gets the request but neither obeys nor answers it, while SendPacket still
    // returns 0. That keeps a dead block apart from a lost bridge, where the calls themselves
    // fail.
    bool silent = false;
    bool followCommands = true;  // 144 / 145 switch the output
};

// The bridge library with one bridge (index 1) whose four channels carry blocks by address.
struct FakeBridge : kavox::startup::BridgeCalls {
    // While false, GetDeviceID, SendPacket and GetShortInputBuffer return 2, as for a wrong index,
    // and nothing is recorded in sent.
    bool present = true;
    std::map<std::pair<int, int>, Block> blocks;  // (channel, address)
    std::map<int, Bytes> input;                   // channel -> bytes received
    std::vector<std::pair<int, Bytes>> sent;      // (channel, request)
    int idQueries = 0;

    // Puts the serial number in bytes 3..7 of a 128-byte buffer; it is the one BridgePoll::start
    // gives as text, so a search finds this bridge again at index 1.
    int GetDeviceID(int index, unsigned char* buffer) override {
        ++idQueries;
        if (index != 1 || !present) return 2;
        std::memset(buffer, 0, 128);
        const uint8_t serial[5] = {0x01, 0x02, 0x03, 0x0A, 0xBC};
        std::memcpy(buffer + 3, serial, 5);
        return 0;
    }
    int SetUartMasterRate(int, unsigned char, unsigned char) override { return 0; }
    int SetUartMasterTimeout(int, unsigned char, unsigned short) override { return 0; }
    int SaveUartSettings(int) override { return 0; }
    int SendPacket(int index, unsigned char channel, unsigned char n, const unsigned char* data) override {
        if (index != 1 || !present) return 2;
        Bytes req(data, data + n);
        // Recorded before the checks below, so sent also holds broadcasts and requests that no
        // block answers.
        sent.push_back({channel, req});
        // A reply nobody fetched is dropped by the next request on the channel, so an old answer
        // cannot pass for a new one.
        input[channel].clear();
        if (n != 6 || req[0] != 0xB5 || req[2] != 0xFE) return 0;
        // A broadcast to 255 finds no block here and therefore brings no reply.
        auto it = blocks.find({channel, req[1]});
        if (it == blocks.end() || it->second.silent) return 0;
        Block& b = it->second;
        // The output is switched before d0 is built, so the reply to 144 or 145 already shows the
        // new state in bit 6.
        if (b.followCommands && req[3] == 144) b.output = true;
        if (b.followCommands && req[3] == 145) b.output = false;
        // With levels 0x04, the tamper on and the output on, d0 is 0x04 + 0x20 + 0x40 = 0x64.
        const uint8_t d0 = static_cast<uint8_t>(b.levels | (b.tamper ? 0x20 : 0) | (b.output ? 0x40 : 0));
        const uint8_t d1 = b.alarms;
        // d1 was copied above, so the reply to 148 still carries the alarm bits and only the
        // following reply shows them gone.
        if (req[3] == 148) b.alarms = 0;
        Bytes r{0xB5, 0xFE, req[1], 0x9E, 0x00, d0, d1, 0};
        r[7] = static_cast<uint8_t>(r[1] + r[2] + r[3] + r[4] + r[5] + r[6]);
        input[channel] = r;
        return 0;
    }
    // Fetching empties the channel's input, so a second read without a new request returns a count
    // of 0.
    int GetShortInputBuffer(int index, unsigned char channel, unsigned char* buffer) override {
        if (index != 1 || !present) return 2;
        std::memset(buffer, 0, 64);
        Bytes& in = input[channel];
        std::copy(in.begin(), in.end(), buffer);
        buffer[63] = static_cast<uint8_t>(in.size());
        in.clear();
        return 0;
    }
    int GetLargeInputBuffer(int, unsigned char, int, unsigned char*) override { return 4; }
    std::vector<int> asked(int channel) const {  // addresses asked, broadcasts as 255
        std::vector<int> out;
        for (const auto& [ch, req] : sent)
            if (ch == channel) out.push_back(req[1]);
        return out;
    }
};

// A stand-in that returns a fixed input buffer, for the exchange alone.
struct BufferBridge : FakeBridge {
    Bytes buffer = Bytes(64, 0);
    int code = 0;
    // Unlike its base, it does not use the buffer up, and a code other than 0 is returned with the
    // output untouched.
    int GetShortInputBuffer(int, unsigned char, unsigned char* out) override {
        if (code) return code;
        std::copy(buffer.begin(), buffer.end(), out);
        return 0;
    }
    // Byte 63 becomes the end of the furthest frame: an 8-byte frame at 0 and another at 8 give
    // 16.
    void put(int offset, Bytes frame) {
        std::copy(frame.begin(), frame.end(), buffer.begin() + offset);
        buffer[63] = static_cast<uint8_t>(std::max<int>(buffer[63], offset + static_cast<int>(frame.size())));
    }
};

Bytes replyFrame(uint8_t start, uint8_t addr, uint8_t cmd, uint8_t d0, uint8_t d1, bool goodSum = true) {
    Bytes r{start, 0xFE, addr, cmd, 0x00, d0, d1, 0};
    // The sum is kept to one byte. For address 5, command 158, d0 0x41 and d1 0x02 it is 254 + 5 +
    // 158 + 0 + 65 + 2 = 484, stored as 0xE4. A bad sum is one too high.
    r[7] = static_cast<uint8_t>(r[1] + r[2] + r[3] + r[4] + r[5] + r[6] + (goodSum ? 0 : 1));
    return r;
}

TEST(BridgeExchange, RequestAndReplyScan) {
    BufferBridge bridge;
    kavox::blocks::SendBridgeRequest(bridge, 1, 2, 255, 150);
    ASSERT_EQ(bridge.sent.size(), 1u);
    EXPECT_EQ(bridge.sent[0].first, 2);
    // The last byte sums bytes 1..4: 255 + 254 + 150 + 0 = 659, which leaves 0x93 in one byte.
    EXPECT_EQ(bridge.sent[0].second, (Bytes{0xB5, 0xFF, 0xFE, 0x96, 0x00, 0x93}));

    struct Case {
        const char* what;
        std::vector<std::pair<int, Bytes>> frames;
        int count;  // byte 63; -1: as the frames give
        int result;
        std::array<uint8_t, 2> data;
    };
    // The result is 102 when no frame with the wanted address and command lies in range, and 103
    // when one does but its sum is wrong. A bad frame does not end the scan, since a good one
    // behind it still gives 0. The last offset looked at is 54: at 55 the frame is missed even
    // with a count of 63.
    const Case cases[] = {
        {"plain", {{0, replyFrame(0xB5, 5, 158, 0x41, 0x02)}}, -1, 0, {0x41, 0x02}},
        {"FF start", {{3, replyFrame(0xFF, 5, 158, 0x11, 0x80)}}, -1, 0, {0x11, 0x80}},
        {"count 7", {{0, replyFrame(0xB5, 5, 158, 0x01, 0x01)}}, 7, 102, {0, 0}},
        {"other command", {{0, replyFrame(0xB5, 5, 157, 0x01, 0x01)}}, -1, 102, {0, 0}},
        {"other address", {{0, replyFrame(0xB5, 6, 158, 0x01, 0x01)}}, -1, 102, {0, 0}},
        {"bad sum, then good",
         {{0, replyFrame(0xB5, 5, 158, 0x0F, 0x0F, false)}, {8, replyFrame(0xB5, 5, 158, 0x03, 0x04)}},
         -1,
         0,
         {0x03, 0x04}},
        {"bad sum only", {{10, replyFrame(0xB5, 5, 158, 0x0F, 0x0F, false)}}, -1, 103, {0, 0}},
        {"at offset 54", {{54, replyFrame(0xB5, 5, 158, 0x07, 0x00)}}, 63, 0, {0x07, 0x00}},
        {"at offset 55", {{55, replyFrame(0xB5, 5, 158, 0x07, 0x00)}}, 63, 102, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BufferBridge b;
        for (const auto& [at, f] : c.frames)
            b.put(at, f);
        // Replaces the count put worked out, so a whole frame can be declared one byte short, as
        // with count 7.
        if (c.count >= 0) b.buffer[63] = static_cast<uint8_t>(c.count);
        std::array<uint8_t, 2> data{};
        std::array<uint8_t, 64> buf{};
        EXPECT_EQ(kavox::blocks::ReadBridgeReply(b, 1, 1, 5, 158, data, buf), c.result);
        // The data bytes are compared on success only; after an error the test demands nothing of
        // them.
        if (c.result == 0) EXPECT_EQ(data, c.data);
        EXPECT_EQ(Bytes(buf.begin(), buf.end()), b.buffer) << "the raw buffer is handed back";
    }
    BufferBridge failing;
    failing.code = 5;
    std::array<uint8_t, 2> data{};
    std::array<uint8_t, 64> buf{};
    // An error code of the library comes back unchanged, apart from the scan's own 102 and 103.
    EXPECT_EQ(kavox::blocks::ReadBridgeReply(failing, 1, 1, 5, 158, data, buf), 5);
}

constexpr int kTimeoutMs = 50;

struct BridgePoll : ::testing::Test {
    kavox::FakeClock clock{0, 46000.5};
    FakeBridge bridge;
    kavox::tables::TDarvoSys darvo;
    kavox::config::ObjectTreeModel tree;
    Events events;
    Host host;
    // Declared last, so it is destroyed before the tables, tree and fakes it was built with.
    std::unique_ptr<BridgeLine> line;

    void SetUp() override {
        kavox::SetClock(&clock);
        // The root takes index 0, the parent under which addBlock hangs each input and output.
        tree.append(-1, {});
    }
    // The clock is a member of the fixture, so the global pointer to it must be gone before the
    // fixture is.
    void TearDown() override { kavox::SetClock(nullptr); }

    // Block `num` of channel c (1-based) with inputs 1..5 and output 1.
    void addBlock(int c, int num, const std::vector<kavox::tables::SCfgObj>& input2Children = {}) {
        // Channels, blocks and inputs count from 1 in the tests and the tree but from 0 in the
        // tables: block 7 of channel 1 is Kanal[0].Bl[6].
        auto& ch = darvo.Kanal[c - 1];
        ch.Present = true;
        auto& bl = ch.Bl[num - 1];
        bl.Present = true;
        for (int i = 0; i < 5; ++i) {
            kavox::tables::SCfgObj o;
            o.Type = kavox::ObjectType::BlockInput, o.Num1 = c, o.Num2 = num, o.Num3 = i + 1;
            o.Name = "In" + std::to_string(i + 1);
            bl.Sd[i].Present = true;
            bl.Sd[i].NodeIndex = tree.append(0, {0, -1, 0, o});
            // The children hang under input 2 alone and are the reactions its alarm sets off.
            if (i == 1)
                for (const auto& child : input2Children)
                    tree.append(bl.Sd[i].NodeIndex, {bl.Sd[i].NodeIndex, -1, 0, child});
        }
        kavox::tables::SCfgObj o;
        o.Type = kavox::ObjectType::BlockOutput, o.Num1 = c, o.Num2 = num, o.Num3 = 1;
        o.Name = "Out1";
        bl.Iu[0].Present = true;
        bl.Iu[0].NodeIndex = tree.append(0, {0, -1, 0, o});
        // The list is rebuilt on every call, in ascending order whatever the order of adding;
        // blocks 1 and 4 give the entries 0 and 3.
        int n = 0;
        for (int b = 0; b < 128; ++b)
            if (ch.Bl[b].Present) darvo.BlockList[c - 1][n++] = b;
        // The lookup alone creates the block on the fake bus, at rest and answering.
        bridge.blocks[{c, num}];
    }
    void start() {
        kavox::blocks::BridgeSettings s;
        s.serNum = "01 02 03 0A BC";
        s.timeoutMs = kTimeoutMs;
        // This is the number of failed answers after which a block counts as silent, as the test
        // with twenty failures shows.
        s.gaugeMax = 20;
        line = std::make_unique<BridgeLine>(darvo, bridge, 1, tree, events, host, s);
    }
    // One timer call and then 50 ms of fake time, so nothing really waits; the channel counts from
    // 0 here, unlike in addBlock.
    void tick(int n = 1, int channel = 0) {
        for (int k = 0; k < n; ++k) {
            line->BridgeTimerTimer(channel);
            clock.advance(kTimeoutMs);
        }
    }
    kavox::tables::TDarvoSd& in(int c, int num, int i) { return darvo.Kanal[c - 1].Bl[num - 1].Sd[i - 1]; }
    kavox::tables::TDarvoIu& out(int c, int num) { return darvo.Kanal[c - 1].Bl[num - 1].Iu[0]; }
};

TEST_F(BridgePoll, FirstTicksAndEveryBlockOfALongChannelPolled) {
    const std::vector<int> numbers{1, 2, 3, 7, 20, 64, 128};
    for (int n : numbers)
        addBlock(1, n);
    start();
    tick();
    EXPECT_EQ(bridge.asked(1), (std::vector<int>{255})) << "the first tick only broadcasts 150";
    EXPECT_EQ(bridge.sent[0].second[3], 150);
    EXPECT_EQ(line->BridgePollPos[0], 0);
    tick();
    EXPECT_EQ(bridge.asked(1), (std::vector<int>{255, 1}));
    // An ordinary poll is command 149 (0x95); its sum is 1 + 254 + 149 + 0 = 404, kept as 0x94.
    EXPECT_EQ(bridge.sent.back().second, (Bytes{0xB5, 0x01, 0xFE, 0x95, 0x00, 0x94}));
    // Two ticks have run already, so these 16 make 18.
    tick(3 * 6 - 2);
    // Three cycles of six ticks: five blocks each, on through the list and round again.
    const std::vector<int> expected{255, 1, 2, 3, 7, 20, 255, 64, 128, 1, 2, 3, 255, 7, 20, 64, 128, 1};
    EXPECT_EQ(bridge.asked(1), expected);
    EXPECT_EQ(host.status, (std::vector<std::string>{"Устройство: 01 02 03 0A BC  Скорость: 2500000  Таймаут: 50"}));
    for (int n : numbers) {
        EXPECT_EQ(darvo.Kanal[0].Bl[n - 1].NoAnswer, 0) << "block " << n;
        EXPECT_EQ(in(1, n, 1).State, 1) << "block " << n;
        EXPECT_EQ(out(1, n).State, 100) << "block " << n;
    }
    // Each block was asked at least twice, yet its output gives one event 100: only the first
    // state is news.
    EXPECT_EQ(events.count(100, kavox::ObjectType::BlockOutput), 7);
}

TEST_F(BridgePoll, AlarmsTamperAndBarrierInput) {
    addBlock(1, 1);
    addBlock(1, 2);
    // Tordal makes input 1 of block 2 the barrier input, whose alarm bit is judged together with
    // the block's output.
    in(1, 2, 1).Tordal = true;
    start();
    tick(12);
    // The first answers give events of their own, which must not enter the counts below.
    events.rows.clear();
    // Input 3 of block 1 in alarm: event 20, the alarm, and the block asked again with 148.
    bridge.blocks[{1, 1}].alarms = 0x04;
    bridge.blocks[{1, 1}].levels = 0x04;
    tick(6);
    EXPECT_EQ(events.count(20, kavox::ObjectType::BlockInput, 1, 3), 1);
    EXPECT_EQ(host.level, 1);
    bool acked = false;
    for (const auto& [ch, req] : bridge.sent)
        acked = acked || (req[1] == 1 && req[3] == 148);
    EXPECT_TRUE(acked);
    // The tamper of block 2: input 5 active.
    bridge.blocks[{1, 2}].tamper = true;
    // Bit 7 of d1 reports the tamper as an alarm, while the tamper flag sets its level in d0; both
    // belong to input 5.
    bridge.blocks[{1, 2}].alarms = 0x80;
    tick(12);
    EXPECT_EQ(events.count(21, kavox::ObjectType::BlockInput, 2, 5), 1);
    // A barrier input 1 whose alarm bit comes while its output is off shows 21, while on 1.
    bridge.blocks[{1, 2}].alarms = 0x01;
    tick(12);
    EXPECT_EQ(events.count(21, kavox::ObjectType::BlockInput, 2, 1), 1);
    bridge.blocks[{1, 2}].output = true;
    // The line has to see the output on before the alarm bit comes, hence these ticks ahead of it.
    tick(12);
    events.rows.clear();
    bridge.blocks[{1, 2}].alarms = 0x01;
    tick(12);
    EXPECT_EQ(events.count(21), 0);
    EXPECT_EQ(in(1, 2, 1).State, 1);
}

TEST_F(BridgePoll, BridgePulledAndPutBack) {
    addBlock(1, 1);
    addBlock(1, 4);
    // An input that is not controlled gets no event 12, so two blocks of five inputs give 9 and
    // not 10.
    in(1, 4, 2).Controlled = false;
    in(1, 1, 1).Tordal = true;
    start();
    tick(12);
    events.rows.clear();
    host.status.clear();
    bridge.present = false;
    tick(12);
    // LinkState is 200 while the bridge is lost and 1 again once it is found.
    EXPECT_EQ(darvo.LinkState, 200);
    EXPECT_EQ(host.status, (std::vector<std::string>{"Нет связи с устройством: 01 02 03 0A BC"}));
    EXPECT_EQ(events.count(12), 2 * 5 - 1) << "one per controlled input";
    EXPECT_EQ(in(1, 1, 1).State, 12);
    EXPECT_EQ(out(1, 4).State, 12);
    EXPECT_GT(bridge.idQueries, 0) << "the device is searched for";
    EXPECT_EQ(line->BridgeDevice, -1);
    // Back: the status returns and polling goes on; the barrier's position is taken anew.
    bridge.blocks[{1, 1}].levels = 0x01;
    host.status.clear();
    bridge.present = true;
    tick(18);
    EXPECT_EQ(darvo.LinkState, 1);
    EXPECT_EQ(line->BridgeDevice, 1);
    EXPECT_EQ(host.status, (std::vector<std::string>{"Устройство: 01 02 03 0A BC  Скорость: 2500000  Таймаут: 50"}));
    EXPECT_EQ(in(1, 1, 2).State, 1);
    EXPECT_EQ(in(1, 4, 3).State, 1);
    EXPECT_EQ(events.count(111, kavox::ObjectType::BlockInput, 1, 1), 1) << "opened, output off";
    EXPECT_EQ(events.count(12), 2 * 5 - 1) << "no more events 12";
}

TEST_F(BridgePoll, SilentBlockShowsNoReplyAfterTwentyFailures) {
    addBlock(1, 1);
    start();
    tick(12);
    bridge.blocks[{1, 1}].silent = true;
    int ticks = 0;
    // The limit of 200 ticks keeps a line that never reaches state 10 from looping for ever; the
    // check below then fails.
    while (in(1, 1, 1).State != 10 && ticks < 200) {
        tick();
        ++ticks;
    }
    EXPECT_EQ(in(1, 1, 1).State, 10);
    // The loop stops on the tick that sets state 10, so the counter stands exactly at gaugeMax.
    EXPECT_EQ(darvo.Kanal[0].Bl[0].NoAnswer, 20);
    EXPECT_EQ(events.count(10, kavox::ObjectType::BlockInput), 5);
    EXPECT_EQ(darvo.LinkState, 1) << "a silent block is no bridge loss";
    bridge.blocks[{1, 1}].silent = false;
    // One good answer is enough to leave state 10; no row of successes is needed.
    tick(6);
    EXPECT_EQ(in(1, 1, 1).State, 1);
}

TEST_F(BridgePoll, OutputCommandsAndTheirWatch) {
    kavox::tables::SCfgObj output;
    output.Type = kavox::ObjectType::BlockOutput, output.Num1 = 1, output.Num2 = 3, output.Num3 = 1;
    kavox::tables::SCfgObj camera;
    camera.Type = kavox::ObjectType::LomarMtvCamera;
    addBlock(1, 2, {output, camera});
    addBlock(1, 3);
    start();
    tick(12);
    events.rows.clear();
    // An alarm of input 2 of block 2 switches the output of block 3 on (command 144).
    bridge.blocks[{1, 2}].alarms = 0x02;
    tick(12);
    // The line switches the output child itself, so only the camera reaches the host.
    EXPECT_EQ(host.reactions, (std::vector<int>{kavox::ObjectType::LomarMtvCamera}));
    bool on = false;
    for (const auto& [ch, req] : bridge.sent)
        on = on || (req[1] == 3 && req[3] == 144);
    EXPECT_TRUE(on);
    EXPECT_EQ(events.count(101, kavox::ObjectType::BlockOutput, 3), 1);
    // The console's switch-off of an output that does not follow: event 13 for the output, and
    // the command repeated once when input 1's watch runs out, then 13 for input 1.
    bridge.blocks[{1, 3}].followCommands = false;
    events.rows.clear();
    // Counter and Flag place the request on the output, which is on since the alarm; the line
    // turns it into command 145.
    out(1, 3).Counter = 1;
    out(1, 3).Flag = true;
    in(1, 3, 1).LastAlarm = 0;
    tick(12);
    EXPECT_EQ(events.count(13, kavox::ObjectType::BlockOutput, 3), 1);
    int offs = 0;
    // At most 400 ticks, or 20 s of fake time, are given to the watch.
    for (int t = 0; t < 400 && events.count(13, kavox::ObjectType::BlockInput, 3, 1) == 0; ++t)
        tick();
    // sent was not cleared, but block 3 had received only 144 as a switching command until now, so
    // each 145 belongs to this request.
    for (const auto& [ch, req] : bridge.sent)
        offs += req[1] == 3 && req[3] == 145;
    EXPECT_EQ(offs, 2) << "sent, then repeated once";
    EXPECT_EQ(events.count(13, kavox::ObjectType::BlockInput, 3, 1), 1);
    EXPECT_EQ(in(1, 3, 1).LastAlarm, -1);
}

TEST_F(BridgePoll, RemoteTestOfAChannel) {
    addBlock(1, 1);
    start();
    // Takes input 4 out of the remote test, so its missing answer must not be reported.
    in(1, 1, 4).DK = false;
    tick(12);
    events.rows.clear();
    bridge.sent.clear();
    // Phase 1 asks for the test; the line itself moves the phase on from here and returns it to 0
    // at the end.
    darvo.Kanal[0].DkPhase = 1;
    tick(6);
    EXPECT_EQ(darvo.Kanal[0].DkPhase, 3);
    // Inputs 1 and 2 answer at once; 3 never.
    bridge.blocks[{1, 1}].alarms = 0x03;
    tick(6);
    EXPECT_EQ(events.count(3, kavox::ObjectType::BlockInput, 1, 1), 1);
    EXPECT_EQ(events.count(3, kavox::ObjectType::BlockInput, 1, 2), 1);
    EXPECT_EQ(events.count(20), 0) << "answers are no alarms";
    // The next tick comes 300 + 4750 = 5050 ms after phase 3 was seen, and the phase moves only on
    // a tick, not with the clock alone.
    clock.advance(4750);
    tick(6);
    EXPECT_EQ(darvo.Kanal[0].DkPhase, 4);
    // The answers end here, so inputs 1 and 2 are at rest again before the test closes.
    bridge.blocks[{1, 1}].alarms = 0;
    clock.advance(10250);
    tick(12);
    EXPECT_EQ(darvo.Kanal[0].DkPhase, 0);
    EXPECT_EQ(events.count(11, kavox::ObjectType::BlockInput, 1, 3), 1);
    // Input 5 did not answer either, yet it gives no event 11, so input 3 stays the only one
    // reported.
    EXPECT_EQ(events.count(11), 1) << "input 4 may not be tested";
    std::vector<int> broadcasts;
    // The regular broadcast 150 is left out, which leaves the test's own commands in the order
    // they were sent.
    for (const auto& [ch, req] : bridge.sent)
        if (req[1] == 255 && req[3] != 150) broadcasts.push_back(req[3]);
    EXPECT_EQ(broadcasts, (std::vector<int>{146, 147, 148}));
}

}  // namespace
