// A Kavo line for the poll's tests: the device tables, settings and object tree of a small
// complex, the poll over a scripted line on port 1 and a fake clock, and devices that answer from
// byte tables written from the wire description:
//   request (short):    B5 addr n cmd data[n] sum        (sum of bytes 1 .. 3+n)
//   request (extended): B5 addr FE n cmd data[n] sum
//   preamble at 4800 Bd: FF FF FF, written on its own before the request
//   reply:              B5 FE addr n code payload[n] sum (sum of bytes 1 .. 4+n)
#pragma once

#include "common/areas/areas.h"
#include "common/clock.h"
#include "common/objecttypes.h"
#include "server/poll/linepoll.h"
#include "tests/support/scriptedline.h"
#include "tests/support/testfakes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace kavox::polltest {

using Bytes = kavox::testsupport::ScriptedLine::Bytes;

// A reply frame as a device sends it.
inline Bytes Reply(uint8_t addr, uint8_t code, std::vector<uint8_t> payload) {
    Bytes b{0xB5, 0xFE, addr, static_cast<uint8_t>(payload.size()), code};
    for (uint8_t x : payload)
        b.push_back(x);
    unsigned sum = 0;
    for (std::size_t i = 1; i < b.size(); ++i)
        sum += b[i];
    b.push_back(static_cast<uint8_t>(sum & 0xFF));
    return b;
}
inline Bytes Ack(uint8_t addr) { return Reply(addr, 0x30, {}); }

// One request as the device reads it.
struct Request {
    int addr = 0;
    int cmd = 0;
    bool extended = false;
    std::vector<uint8_t> data;
};

inline bool ParseRequest(const Bytes& b, Request& r) {
    if (b.size() < 5 || b[0] != 0xB5) return false;
    r.addr = b[1];
    r.extended = b[2] == 0xFE;
    const std::size_t n = r.extended ? b[3] : b[2];
    const std::size_t cmdAt = r.extended ? 4 : 3;
    if (b.size() != cmdAt + n + 2) return false;
    r.cmd = b[cmdAt];
    r.data.assign(b.begin() + static_cast<long>(cmdAt) + 1, b.begin() + static_cast<long>(cmdAt + 1 + n));
    return true;
}

// Devices of the line: each address answers its state poll with its current reply, and its
// commands with an acknowledgement unless told otherwise.
struct Devices {
    std::map<int, Bytes> state;  // reply to the state poll, by address
    std::set<int> silent;        // addresses that never answer
    std::set<int> neverAck;      // addresses that ignore commands
    std::set<int> stateForAck;   // addresses that answer commands with their state reply
    std::vector<Request> seen;   // every request, in order
    int statePollCmd(int addr) const { return statePoll.count(addr) ? statePoll.at(addr) : 0x22; }
    std::map<int, int> statePoll;  // state-poll command by address (default 0x22)
    std::map<std::pair<int, int>, Bytes> stateByPoll;  // further state polls: reply by (address, command)

    Bytes answer(const Bytes& bytes) {
        Request r;
        if (!ParseRequest(bytes, r)) return {};
        seen.push_back(r);
        if (silent.count(r.addr)) return {};
        if (auto it = stateByPoll.find({r.addr, r.cmd}); it != stateByPoll.end()) return it->second;
        if (r.cmd == statePollCmd(r.addr)) return state.count(r.addr) ? state[r.addr] : Bytes{};
        if (neverAck.count(r.addr)) return {};
        if (stateForAck.count(r.addr)) return state.count(r.addr) ? state[r.addr] : Bytes{};
        return Ack(static_cast<uint8_t>(r.addr));
    }
    std::vector<int> commandsTo(int addr) const {
        std::vector<int> out;
        for (const auto& r : seen)
            if (r.addr == addr) out.push_back(r.cmd);
        return out;
    }
};

class RecordingEvents : public kavox::poll::PollEvents {
public:
    struct Event {
        kavox::journal::EventArgs args;
        bool pushed;
    };
    void AddEvent(const kavox::journal::EventArgs& a) override { events.push_back({a, false}); }
    void AddEventPush(const kavox::journal::EventArgs& a) override { events.push_back({a, true}); }
    // The batched form: the event is kept with the others, its tuple names its code.
    std::string AddEventValues(const kavox::journal::EventArgs& a) override {
        events.push_back({a, false});
        return "(" + std::to_string(a.code) + "),";
    }
    void QueueEventXml(const kavox::journal::EventArgs& a) override { xmlOnly.push_back(a.code); }
    void InsertPass(const std::string& tuples) override { inserts.push_back(tuples); }
    std::vector<int> codes() const {
        std::vector<int> c;
        for (const auto& e : events)
            c.push_back(e.args.code);
        return c;
    }
    std::vector<Event> events;
    std::vector<int> xmlOnly;           // codes of XML-only repeats
    std::vector<std::string> inserts;   // the tuples of each pass's insert
};

class RecordingConsole : public kavox::poll::PollConsole {
public:
    void showPicture(int node, int picture) override { pictures[node] = picture; }
    std::map<int, int> pictures;
};

class RecordingDiag : public kavox::poll::DiagnosticsView {
public:
    bool grid = false, image = false;
    bool gridPanelVisible() const override { return grid; }
    bool imagePanelVisible() const override { return image; }
    void ShowDiagGrid(int kind, int link, int status, double, int, int, int, int) override {
        gridCalls.push_back({kind, link, status});
    }
    void ShowPeltaDiag(int kind, int state, int status, double, double, double, int, int, int) override {
        peltaCalls.push_back({kind, state, status});
    }
    bool ShowParamValues(int type, int num2, int num3, const kavox::serial::TKavoReply&, int num1,
                         int unitAddress) override {
        paramUnitAddresses.push_back(unitAddress);
        return paramsShown;
    }
    void ShowParamTable(int line, int device, const kavox::serial::TKavoReply&) override { ++paramTables; }
    std::vector<std::array<int, 3>> gridCalls, peltaCalls;

    // The views of the multi-input devices.
    int firstShow = 0;
    int diagFirstShow() const override { return firstShow; }
    void ShowConcentratorDiag(int kind, int b5, int b6, int b7) override { unitCalls.push_back({kind, b5, b6, b7}); }
    void ShowHodanDiag(int kind, int b5, int b6, int b7) override { unitCalls.push_back({kind, b5, b6, b7}); }
    void ShowCableDiag(const kavox::serial::TKavoReply& reply, const std::array<int, 12>& words, int num2) override {
        cableCalls.push_back({reply[4], reply[3], words[0], num2});
    }
    void ShowDiagCounters(int num2) override { counterCalls.push_back(num2); }
    std::vector<std::array<int, 4>> unitCalls;   // kind, bytes 5, 6, 7
    std::vector<std::array<int, 4>> cableCalls;  // reply code, length, first filter flag, num2
    std::vector<int> counterCalls;
    bool paramsShown = false;              // what ShowParamValues answers
    std::vector<int> paramUnitAddresses;   // unit addresses ShowParamValues was asked for
    int paramTables = 0;
};

struct PollTestbed : ::testing::Test {
    static constexpr int kLine = 0;  // line 1 on port 1

    // onPty: the line is a real port (port number portNo, linked by a simulator) and the time is
    // the real clock's; else a scripted line and the fake clock.
    explicit PollTestbed(bool onPty = false, int portNo = 1) : onPty_(onPty), portNo_(portNo) {}

    void SetUp() override {
        if (!onPty_) kavox::SetClock(&clock);
        kavox::SetProcessLauncher(&launcher);
        ports = std::make_unique<std::array<kavox::serial::CSerial, kavox::tables::kKavoLines>>();
        image = std::make_unique<kavox::areas::TOprosImage>();
        kavox::config::ObjNode root;
        tree.nodes.push_back(root);
        if (!onPty_) (*ports)[kLine].SetDevice(std::make_unique<kavox::testsupport::ScriptedLine>(script));
        script.answer = [this](const Bytes& b) { return devices.answer(b); };
        settings.KavoPortNum[kLine] = portNo_;
        settings.KavoPortInterval[kLine] = 50;
        settings.KavoNoAnswerTicks[kLine] = 20;
    }
    void TearDown() override {
        poll.reset();
        ports.reset();  // closes the port
        kavox::SetProcessLauncher(nullptr);
        kavox::SetClock(nullptr);
    }

    // Empties the line, the tree and the records, and makes the poll again.
    void reset() {
        tables.KavoSys->Clear();
        tree.nodes.resize(1);
        devices = Devices{};
        events = RecordingEvents{};
        console.pictures.clear();
        std::memset(static_cast<void*>(image.get()), 0, sizeof(kavox::areas::TOprosImage));
        poll.reset();
    }

    // A device of kind at addr on the line, with its tree node (object type, Num1 = addr, Num3 =
    // line 1); returns the node's index.
    int addDevice(int addr, int kind, int type, int parent = 0) {
        auto& d = dev(addr);
        d.Present = true;
        d.Kind = kind;
        d.PortNum = kLine + 1;
        d.ElemPresent[0] = true;
        kavox::config::ObjNode node;
        node.parent = parent;
        node.obj.Type = type;
        node.obj.Num1 = addr;
        node.obj.Num3 = kLine + 1;
        node.obj.Name = "Датчик " + std::to_string(addr);
        d.NodeIndex[0] = static_cast<int>(tree.nodes.size());
        tree.nodes.push_back(node);
        auto& k = *tables.KavoSys;
        k.LineUsed[kLine] = true;
        k.PollCount[kLine] = 0;
        for (int a = 1; a <= kavox::tables::kKavoAddresses; ++a)
            if (dev(a).Present) k.PollOrder[kLine][static_cast<std::size_t>(k.PollCount[kLine]++)] = a;
        return d.NodeIndex[0];
    }
    int addChild(int parent, kavox::tables::SCfgObj obj) {
        kavox::config::ObjNode node;
        node.parent = parent;
        node.obj = std::move(obj);
        tree.nodes.push_back(node);
        return static_cast<int>(tree.nodes.size()) - 1;
    }

    // A processing unit of kind (26 or 29) at addr with its object, sections 1 and 3 and the units given (slot index:
    // section 1 from 0, section 3 from 26 or 100).
    void addProcessingUnit(int addr, int kind, const std::vector<int>& units,
                           const kavox::tables::SCfgObj* section1Child = nullptr) {
        using kavox::ObjectType;
        const bool ombra = kind == ObjectType::BodOmbra;
        const int node = addDevice(addr, kind, kind);
        auto& d = dev(addr);
        d.Controlled[0] = true;
        d.Sections.assign(4, kavox::tables::TDd{});
        d.Units.assign(200, kavox::tables::TDd{});
        devices.statePoll[addr] = 0x2E;
        for (int s : {1, 3}) {
            kavox::tables::SCfgObj so;
            so.Type = ombra ? ObjectType::SectionOmbra : ObjectType::SectionBrisa;
            so.Num1 = addr;
            so.Num2 = s * 100;
            so.Num3 = kLine + 1;
            so.Name = "Участок " + std::to_string(s);
            auto& sec = d.Sections[static_cast<std::size_t>(s - 1)];
            sec.Present = true;
            sec.NodeIndex = addChild(node, so);
            sectionNode[s] = sec.NodeIndex;
            if (s == 1 && section1Child) addChild(sec.NodeIndex, *section1Child);
        }
        for (int u : units) {
            const int pairStart = ombra ? 100 : 26;
            const int s = u < pairStart ? 1 : 3;
            kavox::tables::SCfgObj uo;
            uo.Type = ombra ? ObjectType::UnitOmbra : ObjectType::UnitBrisa;
            uo.Num1 = addr;
            uo.Num2 = s * 100 + (u < pairStart ? u : u - pairStart);
            uo.Num3 = kLine + 1;
            uo.Name = "ИП " + std::to_string(u);
            auto& unit = d.Units[static_cast<std::size_t>(u)];
            unit.Present = true;
            unit.Section = s;
            unit.NodeIndex = addChild(sectionNode[s], uo);
        }
    }
    std::map<int, int> sectionNode;  // tree node of section 1 and 3 of the processing unit

    kavox::tables::TKavo_KoncentratorDev& dev(int addr) {
        return tables.KavoSys->Dev[kLine][static_cast<std::size_t>(addr - 1)];
    }

    // Opens the port at baud and makes the poll (after the devices are added).
    void start(int baud = 9600) {
        (*ports)[kLine].Open(portNo_, baud);
        poll = std::make_unique<kavox::poll::LinePoll>(kavox::poll::PollEnv{
            tables, settings, tree, *ports, image.get(), events, console, diag, opFn, opN1, opN2, alarmFlag,
            &lomarQueue, [this](int a, int b, int c, const std::string& n) { mtvCameras.push_back({a, b, c, n}); }});
        poll->StartLines(kavox::GetClock().now());
    }

    // One tick of the line, with the line interval passing after it.
    int tick() {
        const int next = poll->KavoPollTick(kLine);
        const unsigned ms = static_cast<unsigned>(next > 0 ? next : 50);
        if (onPty_)
            kavox::GetClock().sleepMs(ms);
        else
            clock.advance(ms);
        return next;
    }
    // Ticks until the pass has served every device n times.
    void passes(int n) {
        for (int i = 0; i < n * tables.KavoSys->PollCount[kLine]; ++i)
            tick();
    }

    int imageState(int addr) const { return image->LineStates[kLine][addr - 1][0]; }

    kavox::FakeClock clock;
    kavox::RecordingProcessLauncher launcher;
    kavox::tables::DeviceTables tables;
    kavox::config::CoreSettings settings;
    kavox::config::ObjectTreeModel tree;
    std::unique_ptr<std::array<kavox::serial::CSerial, kavox::tables::kKavoLines>> ports;
    std::unique_ptr<kavox::areas::TOprosImage> image;
    kavox::testsupport::ScriptedLine::Script script;
    Devices devices;
    RecordingEvents events;
    RecordingConsole console;
    RecordingDiag diag;
    std::string opFn = "Петров", opN1 = "Иван", opN2 = "Сергеевич";
    bool alarmFlag = false;
    kavox::journal::MonitorQueue lomarQueue{-1, -1, -1, -1, -1, -1, -1, -1};
    struct MtvCamera {
        int num1, num2, num3;
        std::string name;
    };
    std::vector<MtvCamera> mtvCameras;
    std::unique_ptr<kavox::poll::LinePoll> poll;

private:
    bool onPty_;
    int portNo_;
};

}  // namespace kavox::polltest
