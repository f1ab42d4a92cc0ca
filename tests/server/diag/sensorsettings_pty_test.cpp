// Sensor settings read and written over a real port: devsim's sensors and units on a
// pseudo-terminal answer, and each case checks the exact frames the device received (expected
// bytes written here from the wire description: B5, address, length, command, data, then the sum
// of every byte after B5), the device record, the operator event and the boxes shown.
#include "tests/server/poll/pollpty.h"

#include "server/diag/sensorsettings.h"
#include "tests/support/testfakes.h"

using namespace kavox::polltest;
using kavox::ObjectType;
using kavox::PromptButton;

namespace {

using Frame = std::vector<uint8_t>;

// A request frame: B5, then bytes, then the sum of bytes modulo 256.
Frame frame(std::initializer_list<int> bytes) {
    Frame f{0xB5};
    unsigned sum = 0;
    for (int b : bytes) {
        f.push_back(static_cast<uint8_t>(b));
        sum += static_cast<unsigned>(b);
    }
    f.push_back(static_cast<uint8_t>(sum & 0xFF));
    return f;
}

const std::string kWritten = "Параметры датчика записаны успешно!";

struct SettingsPty : PollPty, kavox::diag::SettingsLine {
    void SetUp() override {
        PollPty::SetUp();
        kavox::SetPrompt(&prompt);
    }
    void TearDown() override {
        kavox::SetPrompt(nullptr);
        EXPECT_TRUE(prompt.failures().empty()) << prompt.failures().front();
        EXPECT_EQ(prompt.pending(), 0u);
        PollPty::TearDown();
    }
    int portNum(int line) const override { return settings.KavoPortNum[static_cast<std::size_t>(line)]; }
    int intervalMs(int line) const override { return settings.KavoPortInterval[static_cast<std::size_t>(line)]; }
    kavox::serial::CSerial* port(int line) override { return &(*ports)[static_cast<std::size_t>(line)]; }
    void enablePoll(int, bool on) override { pollSwitches.push_back(on); }

    void go() {
        sim->start();
        start();
    }
    const kavox::tables::SCfgObj& obj(int node) const { return tree.nodes[static_cast<std::size_t>(node)].obj; }
    // The frames the device at addr received since the last clear.
    std::vector<Frame> framesTo(int addr) const {
        std::vector<Frame> out;
        for (const auto& r : line->requests())
            if (r.addr == addr) out.push_back(r.frame);
        return out;
    }
    // Forgets the frames heard so far, once the simulator has read the last poll (no new frame
    // for 50 ms, at most a second), so that a poll still in the pseudo-terminal is not counted
    // as part of what follows.
    void clearRequests() {
        std::size_t heard = line->requests().size();
        for (int waited = 0, quiet = 0; waited < 1000 && quiet < 50; waited += 10) {
            kavox::GetClock().sleepMs(10);
            const std::size_t now = line->requests().size();
            quiet = now == heard ? quiet + 10 : 0;
            heard = now;
        }
        line->clearRequests();
    }
    std::vector<int> eventCodes() const { return events.codes(); }
    bool untilTrue(const std::function<bool()>& pred) {
        for (int n = 0; n < kMaxTicks; ++n) {
            tick();
            if (pred()) return true;
        }
        return false;
    }

    kavox::ScriptedPrompt prompt;
    std::vector<bool> pollSwitches;
    kavox::diag::SensorSettings s{tables,
                                  *this,
                                  [this](const kavox::journal::EventArgs& a) { events.AddEvent(a); },
                                  {"Иванов", "Иван", "Иванович"}};
};

TEST_F(SettingsPty, KavoMirtaReadsItsRecordAndWritesDirectly) {
    sensor(5, "mirta", 0, ObjectType::KavoMirta);
    option(5, "setting 1 30");  // threshold code 0, condition 1, clock 2
    go();
    ASSERT_TRUE(untilTrue([&] { return dev(5).LastStatus[2] == 2; }));
    const auto& o = obj(dev(5).NodeIndex[0]);
    s.Panel.LayoutSettingsPanel(o);

    // "Прочитать": the last threshold entry, the second condition, the third clock entry; no frame.
    clearRequests();
    s.BitBtn1Click(o);
    EXPECT_EQ(s.Panel.index("ComboBox1"), 16);
    EXPECT_EQ(s.Panel.index("ComboBox2"), 2);
    EXPECT_EQ(s.Panel.index("ComboBox5"), 3);
    EXPECT_TRUE(line->requests().empty());
    EXPECT_TRUE(pollSwitches.empty());

    // "Записать" with the first entries: one frame, acknowledged; the record takes the values.
    struct Case {
        int clockEntry;
        int dataByte;
        int clock;
    };
    for (const Case c : {Case{1, 0x0F, 0}, Case{0, 0x6F, -1}}) {
        SCOPED_TRACE(c.clockEntry);
        s.Panel.setIndex("ComboBox1", 1);
        s.Panel.setIndex("ComboBox2", 1);
        s.Panel.setIndex("ComboBox5", c.clockEntry);
        clearRequests();
        pollSwitches.clear();
        events.events.clear();
        prompt.expect(kWritten, PromptButton::Ok, "Инфо");
        s.BitBtn2Click(o);
        EXPECT_EQ(framesTo(5), std::vector<Frame>{frame({0x05, 0x01, 0x20, c.dataByte})});
        EXPECT_EQ(dev(5).LastStatus[1], 15);
        EXPECT_EQ(dev(5).LastStatus[0], 0);
        EXPECT_EQ(dev(5).LastStatus[2], c.clock);
        EXPECT_EQ(pollSwitches, (std::vector<bool>{false, true}));
        ASSERT_EQ(events.events.size(), 1u);
        const auto& e = events.events[0].args;
        EXPECT_EQ(e.code, 134);
        EXPECT_EQ(e.devType, ObjectType::KavoMirta);
        EXPECT_EQ(e.num1, 5);
        EXPECT_EQ(e.num3, 1);
        EXPECT_EQ(e.opFn, "Иванов");
    }

    // A list still at "not set": nothing is sent.
    s.Panel.setIndex("ComboBox2", 0);
    clearRequests();
    prompt.expect("Не заданы новые значения!", PromptButton::Ok, "Ошибка");
    s.BitBtn2Click(o);
    EXPECT_TRUE(framesTo(5).empty());

    // The sensor stops acknowledging: five frames, then the failure; no event.
    option(5, "ack none");
    s.Panel.setIndex("ComboBox2", 2);
    clearRequests();
    events.events.clear();
    prompt.expect("Ошибка записи параметров датчика!", PromptButton::Ok, "Ошибка");
    s.BitBtn2Click(o);
    EXPECT_EQ(framesTo(5).size(), 5u);
    EXPECT_EQ(framesTo(5).front(), frame({0x05, 0x01, 0x20, 0x1F | 0x40 | 0x20}));
    EXPECT_TRUE(events.events.empty());
}

TEST_F(SettingsPty, PendingWritesKeepEachSensorsOwnValuesUntilThePollSendsThem) {
    sensor(3, "gulen", 3, ObjectType::Gulen);
    sensor(5, "gulen", 3, ObjectType::Gulen);
    sensor(6, "pelta", 5, ObjectType::Pelta);
    go();
    ASSERT_TRUE(untilTrue([&] { return dev(3).State[0] == 1 && dev(5).State[0] == 1 && dev(6).State[0] == 1; }));
    const auto& g3 = obj(dev(3).NodeIndex[0]);
    const auto& g5 = obj(dev(5).NodeIndex[0]);
    const auto& p6 = obj(dev(6).NodeIndex[0]);

    // Three writes before the poll reaches any of the sensors: no frame yet, no box, three events.
    clearRequests();
    events.events.clear();
    s.Panel.LayoutSettingsPanel(g3);
    s.Panel.setIndex("ComboBox1", 2);  // "чужой" threshold 8
    s.Panel.setIndex("ComboBox6", 5);  // "свой" threshold 5
    s.Panel.setIndex("ComboBox2", 1);  // beam used
    s.BitBtn2Click(g3);
    s.Panel.LayoutSettingsPanel(g5);
    s.Panel.setIndex("ComboBox1", 9);   // 1
    s.Panel.setIndex("ComboBox6", 10);  // 0
    s.Panel.setIndex("ComboBox2", 2);   // beam not used (an odd address may)
    s.BitBtn2Click(g5);
    s.Panel.LayoutSettingsPanel(p6);
    s.Panel.setIndex("ComboBox1", 3);   // zone 1: 7
    s.Panel.setIndex("ComboBox2", 4);   // zone 2: 6
    s.Panel.setIndex("ComboBox6", 10);  // zone 3: 0
    s.Panel.setIndex("ComboBox7", 8);   // range "8 (max)": 0
    s.BitBtn2Click(p6);
    EXPECT_TRUE(line->requests().empty());
    EXPECT_EQ(eventCodes(), (std::vector<int>{134, 134, 134}));
    EXPECT_EQ(dev(3).Command, 47);
    EXPECT_EQ(dev(5).Command, 47);
    EXPECT_EQ(dev(6).Command, 32);
    EXPECT_TRUE(pollSwitches.empty());

    // The poll sends each sensor its own values and stores them when acknowledged.
    ASSERT_TRUE(untilTrue([&] { return dev(3).Command == 34 && dev(5).Command == 34 && dev(6).Command == 34; }));
    auto sent = [&](int addr, uint8_t cmd) {
        std::vector<Frame> out;
        for (const auto& r : line->requests())
            if (r.addr == addr && r.command == cmd) out.push_back(r.frame);
        return out;
    };
    EXPECT_EQ(sent(3, 0x2F), std::vector<Frame>{frame({0x03, 0x02, 0x2F, 0x08, 0x05})});
    EXPECT_EQ(sent(5, 0x2F), std::vector<Frame>{frame({0x05, 0x02, 0x2F, 0x11, 0x00})});
    EXPECT_EQ(sent(6, 0x2F), std::vector<Frame>{frame({0x06, 0x02, 0x2F, 0x60, 0x07})});
    EXPECT_EQ(dev(3).LastStatus[3], 8);
    EXPECT_EQ(dev(3).LastStatus[4], 5);
    EXPECT_EQ(dev(3).LastStatus[6], 0);
    EXPECT_EQ(dev(5).LastStatus[3], 1);
    EXPECT_EQ(dev(5).LastStatus[6], 1);

    // "Прочитать" shows the first Gulen's values from its record.
    s.Panel.LayoutSettingsPanel(g3);
    s.BitBtn1Click(g3);
    EXPECT_EQ(s.Panel.index("ComboBox1"), 2);
    EXPECT_EQ(s.Panel.index("ComboBox6"), 5);
    EXPECT_EQ(s.Panel.index("ComboBox2"), 1);

    // An even address refuses to switch the "чужой" beam off.
    sensor(4, "gulen", 3, ObjectType::Gulen);
    dev(4).State[0] = 1;
    s.Panel.setIndex("ComboBox2", 2);
    prompt.expect("\"Чужой\" луч нельзя отключить на датчиках с четными адресами!", PromptButton::Ok, "Ошибка");
    s.BitBtn2Click(obj(dev(4).NodeIndex[0]));
    EXPECT_EQ(dev(4).Command, 34);
}

TEST_F(SettingsPty, BrisaTavelElementReadDirectlyFillsTheFilterSettingsAndWritesThem) {
    unitModel(7, "brisa", 7, ObjectType::BrisaTavel, {1, 2});
    // Element blocks: flags (bits 2-4 filters 1-3), three thresholds high byte first.
    option(7, "reply 2C 34 04 00 64 00 C8 01 2C  18 03 E8 07 D0 C3 50  00 00 01 00 02 00 03  1C 00 00 00 00 FF FF");
    option(7, "reply 20 30");
    go();
    ASSERT_TRUE(untilTrue([&] { return dev(7).State[1] == 1; }));
    const auto& e2 = obj(dev(7).NodeIndex[1]);
    ASSERT_EQ(e2.Num2, 2);
    s.Panel.LayoutSettingsPanel(e2);

    clearRequests();
    s.BitBtn1Click(e2);
    EXPECT_EQ(framesTo(7), std::vector<Frame>{frame({0x07, 0x00, 0x2C})});
    EXPECT_EQ(pollSwitches, (std::vector<bool>{false, true}));
    const std::array<int, 12> filterOn{1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 1};
    for (std::size_t i = 0; i < filterOn.size(); ++i)
        EXPECT_EQ(dev(7).FilterOn[i], filterOn[i]) << i;
    EXPECT_EQ(dev(7).SensorParams[1], (std::array<int, 3>{1000, 2000, 50000}));
    EXPECT_EQ(dev(7).SensorParams[3], (std::array<int, 3>{0, 0, 65535}));
    EXPECT_FALSE(s.Panel.checked("CheckBox1"));
    EXPECT_TRUE(s.Panel.checked("CheckBox3"));
    EXPECT_EQ(s.Panel.value("CSpinEdit3"), 50000);
    EXPECT_TRUE(s.Panel.widget("CSpinEdit1").visible);

    // "Записать": element index 1 with filters 1 and 2 on, then the read-back.
    events.events.clear();
    s.Panel.setChecked("CheckBox1", true);
    s.Panel.setChecked("CheckBox3", false);
    s.Panel.setValue("CSpinEdit1", 300);
    s.Panel.setValue("CSpinEdit2", 7);
    s.Panel.setValue("CSpinEdit3", 49999);
    clearRequests();
    pollSwitches.clear();
    prompt.expect(kWritten, PromptButton::Ok, "Инфо");
    s.BitBtn2Click(e2);
    EXPECT_EQ(framesTo(7), (std::vector<Frame>{frame({0x07, 0x07, 0x20, 0x0D, 0x01, 0x2C, 0x00, 0x07, 0xC3, 0x4F}),
                                               frame({0x07, 0x00, 0x2C})}));
    EXPECT_EQ(pollSwitches, (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(eventCodes(), std::vector<int>{134});

    // A reply that never carries the settings code: five requests, the panel emptied, the box.
    option(7, "reply 2C 30");
    clearRequests();
    pollSwitches.clear();
    prompt.expect("Ошибка чтения параметров датчика!", PromptButton::Ok, "Ошибка");
    s.BitBtn1Click(e2);
    EXPECT_EQ(framesTo(7).size(), 5u);
    EXPECT_EQ(pollSwitches, (std::vector<bool>{false, true}));
    EXPECT_FALSE(s.Panel.widget("CSpinEdit1").visible);
    EXPECT_FALSE(s.Panel.checked("CheckBox1"));

    // A line without a port: "Записать" shows nothing and re-reads nothing.
    settings.KavoPortNum[kLine] = 0;
    clearRequests();
    s.BitBtn2Click(e2);
    settings.KavoPortNum[kLine] = kPtyPort;
    EXPECT_TRUE(line->requests().empty());
}

TEST_F(SettingsPty, DetectionUnitSettingsReadAndWrittenBack) {
    // Detector 5 of sections 3-4 of a Brisa-M/Tavel-M unit at 9: P = 4 + 128 + 1.
    model(9, {"kind brisam", "reply 2C 34 85 83 12 34 00 10 05 00 0A 01 64 07 40 FF FF 00 01 28 01 02 03 01 32"});
    addProcessingUnit(9, ObjectType::BodBrisa, {26 + 4});
    go();
    ASSERT_TRUE(untilTrue([&] { return dev(9).State[0] == 1; }));
    const kavox::tables::SCfgObj* unit = nullptr;
    for (const auto& n : tree.nodes)
        if (n.obj.Type == ObjectType::UnitBrisa) unit = &n.obj;
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->Num2, 304);
    s.Panel.LayoutSettingsPanel(*unit);

    clearRequests();
    s.BitBtn1Click(*unit);
    EXPECT_EQ(framesTo(9), std::vector<Frame>{frame({0x09, 0xFE, 0x01, 0x2C, 0x85})});
    const std::vector<std::pair<const char*, int>> lists = {
        {"ComboBox1", 1},   {"ComboBox2", 0},  {"ComboBox31", 3}, {"ComboBox21", 4}, {"ComboBox22", 0},
        {"ComboBox23", 9},  {"ComboBox24", 0}, {"ComboBox25", 0}, {"ComboBox26", 1}, {"ComboBox32", 0},
        {"ComboBox27", 39}, {"ComboBox28", 0}, {"ComboBox29", 1}, {"ComboBox30", 2}};
    for (const auto& [list, index] : lists)
        EXPECT_EQ(s.Panel.index(list), index) << list;
    const std::vector<std::pair<const char*, int>> spins = {
        {"CSpinEdit4", 0x1234}, {"CSpinEdit5", 16}, {"CSpinEdit6", 100}, {"CSpinEdit7", 7},
        {"CSpinEdit8", 65535},  {"CSpinEdit9", 1},  {"CSpinEdit10", 1},  {"CSpinEdit11", 50}};
    for (const auto& [spin, value] : spins)
        EXPECT_EQ(s.Panel.value(spin), value) << spin;

    // Written back as read: an impact time read as 0 goes out as code 1 (the list's first entry).
    clearRequests();
    events.events.clear();
    prompt.expect(kWritten, PromptButton::Ok, "Инфо");
    s.BitBtn2Click(*unit);
    const Frame write = frame({0x09, 0xFE, 0x17, 0x20, 0x85, 0x83, 0x12, 0x34, 0x00, 0x10, 0x05, 0x01, 0x0A, 0x01,
                               0x64, 0x07, 0x40, 0xFF, 0xFF, 0x00, 0x01, 0x28, 0x01, 0x02, 0x03, 0x01, 0x32});
    ASSERT_EQ(write.size(), 29u);
    const auto frames = framesTo(9);
    ASSERT_EQ(frames.size(), 2u);  // the write, then the read-back
    EXPECT_EQ(frames[0], write);
    EXPECT_EQ(frames[1], frame({0x09, 0xFE, 0x01, 0x2C, 0x85}));
    EXPECT_EQ(eventCodes(), std::vector<int>{134});
}

}  // namespace
