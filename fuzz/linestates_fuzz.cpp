// The lines' state processing driven by a configuration the fuzzer writes: a kavox.ini (Kavo line
// sensors and concentrators, Pemo-IP blocks, an Ulmen block line of version 1 or 2, any keys,
// flags and addresses) loaded by the server's loader, then a stream of device replies and ticks
// through the Kavo line poll, the version-1 and version-2 block lines, the device state engine,
// the alarm reactions and the recorder. No port, no window: the lines are scripted, the clock is
// a fake one, the recorder writes to memory (its shift table a fresh file of a memory file system).
//
// Input: the kavox.ini bytes, a NUL byte, then the stream. Each step of the stream is an
// operation byte and its arguments (see run()); a request the server writes takes its answer
// from the stream at that point: a header byte, then a Kavo reply frame (B5 FE addr n code
// payload sum), a block-line reply (B5 FE FE addr d0 d1 d2 d3 sum) or raw bytes, the frames
// built here from the wire descriptions.
//
// Checked besides faults: every journal event names an object of the configuration (its type,
// address and name), or is one of the block line's own events; every state recorded is a code of
// the journal's state table.
#include "common/clock.h"
#include "common/eventcodes.h"
#include "common/objecttypes.h"
#include "common/processlauncher.h"
#include "common/sound.h"
#include "fuzz/fuzzsupport.h"
#include "fuzz/reusedtables.h"
#include "server/blocks/ulmen1line.h"
#include "server/blocks/ulmen2line.h"
#include "server/config/loadconfig.h"
#include "server/journal/eventtexts.h"
#include "server/journal/recorder.h"
#include "server/poll/linepoll.h"
#include "tests/support/scriptedline.h"
#include "tests/support/testfakes.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Script = kavox::testsupport::ScriptedLine::Script;
using kavox::journal::EventArgs;

constexpr std::size_t kMaxSteps = 400;    // operations of one input
constexpr int kUlmen1TickMs = 250;        // the version-1 line's timer
constexpr int kUlmen2TickMs = 50;         // the version-2 lines' timers
constexpr const char* kLinkName = "Система Ulmen";
constexpr const char* kChannelWord = "Канал";

// No process is started and no sound played; the reactions only ask.
class NoProcesses : public kavox::ProcessLauncher {
public:
    pid_t startDetached(const std::string&, const std::vector<std::string>&, const std::string&, std::string*) override {
        return 4242;
    }
    bool end(pid_t) override { return true; }
};
class NoSound : public kavox::Sound {
public:
    void playLooped(const std::string&) override {}
    void beep(int, int) override {}
    void stopAll() override {}
};

// The stream: operations and the answers of the scripted devices, read from one cursor.
class Stream {
public:
    explicit Stream(std::string_view s) : s_(s) {}
    bool empty() const { return at_ >= s_.size(); }
    uint8_t next() { return empty() ? 0 : static_cast<uint8_t>(s_[at_++]); }

    // The answer to a request written to a Kavo line or a version-2 block line.
    Bytes answer(const Bytes& request) {
        if (empty() || request.size() < 2) return {};
        const uint8_t h = next();
        const uint8_t addr = request[1];
        Bytes b;
        switch (h >> 6) {
        case 0: return {};  // silent
        case 1: {           // Kavo reply: code, then h & 0x3F payload bytes
            b = {0xB5, 0xFE, addr, static_cast<uint8_t>(h & 0x3F), next()};
            for (int i = 0; i < (h & 0x3F); ++i) b.push_back(next());
            unsigned sum = 0;
            for (std::size_t i = 1; i < b.size(); ++i) sum += b[i];
            b.push_back(static_cast<uint8_t>(sum));
            return b;
        }
        case 2: {  // block-line reply to the block addressed
            b = {0xB5, 0xFE, 0xFE, addr, next(), next(), next(), next()};
            unsigned sum = 0;
            for (std::size_t i = 1; i < b.size(); ++i) sum += b[i];
            b.push_back(static_cast<uint8_t>(sum));
            return b;
        }
        default:  // raw bytes
            for (int i = 0; i < (h & 0x3F); ++i) b.push_back(next());
            return b;
        }
    }

private:
    std::string_view s_;
    std::size_t at_ = 0;
};

// What the recorder hands on: kept in memory.
class MemoryOutputs : public kavox::journal::RecorderOutputs {
public:
    void showPopup(const std::string&, const std::string&) override { ++popups; }
    bool videoLinkConnected() const override { return true; }
    void sendVideoLine(const std::string& line) override { FUZZ_CHECK(fuzzsupport::decodeUtf8(line)); }
    void queueDeviceBlock(const kavox::packet::Lines& block) override { blocks += block.size(); }
    void pushPacket(const kavox::packet::Lines& lines) override { blocks += lines.size(); }
    std::size_t popups = 0, blocks = 0;
};

// The journal as the lines see it: each event is checked, then recorded.
class CheckedEvents : public kavox::poll::PollEvents {
public:
    CheckedEvents(const kavox::config::ObjectTreeModel& tree, kavox::journal::Recorder& recorder,
                  const kavox::journal::JournalTexts& texts)
        : tree_(tree), rec_(recorder), texts_(texts) {}
    void AddEvent(const EventArgs& a) override { check(a), rec_.AddEvent(a); }
    void AddEventPush(const EventArgs& a) override { check(a), rec_.AddEventPush(a); }
    std::string AddEventValues(const EventArgs& a) override { return check(a), rec_.AddEventValues(a); }
    void QueueEventXml(const EventArgs& a) override { check(a), rec_.QueueEventXml(a); }
    void InsertPass(const std::string& tuples) override { rec_.finishPass(tuples); }

private:
    void check(const EventArgs& a) const {
        if (kavox::journal::journalText(a.code, a.devType, a.num2, texts_).empty()) {
            std::fprintf(stderr, "event code %d (type %d) is no code of the state table\n", a.code, a.devType);
            FUZZ_CHECK(!"every state recorded is a code of the state table");
        }
        // The block line's own events: its link and the remote test of a channel.
        if (a.devType == 0 && (a.name == kLinkName || a.name.rfind(std::string(kChannelWord) + " ", 0) == 0)) return;
        // A Pemo-IP output switch given up takes the address of the block's input-1 object (the
        // root when there is none) and the switched output's name.
        const bool outputSwitch = a.devType == kavox::ObjectType::PemoOutput && a.code == kavox::EventCode::CommandFailed;
        if (outputSwitch && a.name == tree_.nodes[0].obj.Name) return;
        // A block output that a configured barrier input (same number) or call input (number
        // + 3) makes present: it is journalled under its own object's name, empty without one.
        const bool blockOutput = a.devType == kavox::ObjectType::BlockOutput || a.devType == kavox::ObjectType::BlockOutput2;
        for (std::size_t n = 1; n < tree_.nodes.size(); ++n) {
            const auto& o = tree_.nodes[n].obj;
            if (outputSwitch && o.Name == a.name) return;
            const bool input = o.Type == kavox::ObjectType::BlockInput || o.Type == kavox::ObjectType::BlockInput2;
            if (blockOutput && a.name.empty() && input && o.Num1 == a.num1 && o.Num2 == a.num2 &&
                ((o.Tordal && o.Num3 == a.num3) || (o.ConnectBlock && o.Num3 == a.num3 + 3)))
                return;
            // A camera group is journalled as the block output that switches it.
            const int type = o.Type == kavox::ObjectType::UlmenCamera ? kavox::ObjectType::BlockOutput : o.Type;
            if (type == a.devType && o.Num1 == a.num1 && o.Num2 == a.num2 && o.Num3 == a.num3 && o.Name == a.name)
                return;
        }
        std::fprintf(stderr, "event %d names type %d %d/%d/%d \"%s\", no object of the configuration\n", a.code,
                     a.devType, a.num1, a.num2, a.num3, a.name.c_str());
        FUZZ_CHECK(!"every journal event names an object of the configuration");
    }
    const kavox::config::ObjectTreeModel& tree_;
    kavox::journal::Recorder& rec_;
    const kavox::journal::JournalTexts& texts_;
};

// The version-1 line tells its window; here nothing is shown.
class QuietHost : public kavox::blocks::Ulmen2Host {};

// The state of one run. The device tables and the 256 line ports are kept between runs.
struct World {
    fuzzsupport::ReusedTables tables;
    std::unique_ptr<std::array<kavox::serial::CSerial, kavox::tables::kKavoLines>> kavoPorts =
        std::make_unique<std::array<kavox::serial::CSerial, kavox::tables::kKavoLines>>();
    std::array<Script, kavox::tables::kKavoLines> kavoScripts;
    kavox::serial::CSerial ulmen1Port;
    Script ulmen1Script;
    std::array<kavox::serial::CSerial, kavox::blocks::kUlmen2Ports> ulmen2Ports;
    std::array<Script, kavox::blocks::kUlmen2Ports> ulmen2Scripts;
    std::unique_ptr<kavox::areas::TOprosImage> image = std::make_unique<kavox::areas::TOprosImage>();
    kavox::FakeClock clock;
    NoProcesses launcher;
    NoSound sound;
    kavox::journal::JournalTexts texts;
    const std::string shiftFolder = [] {
        const std::string shm = "/dev/shm";
        std::string folder = fuzzsupport::scratchFolder() + "shift/";
        if (std::filesystem::is_directory(shm)) {
            static std::string made = shm + "/kavox-fuzz-shift-XXXXXX";
            if (::mkdtemp(made.data())) {
                folder = made + "/";
                std::atexit([] {
                    std::error_code ec;
                    std::filesystem::remove_all(made, ec);
                });
            }
        }
        std::filesystem::create_directories(folder);
        return folder;
    }();
};

World& world() {
    static World w;
    return w;
}

void run(std::string_view config, std::string_view replies) {
    World& w = world();
    w.clock = kavox::FakeClock{};
    using namespace kavox::config;
    fuzzsupport::LoadedConfig c(w.tables);
    LoadEnv env;
    env.ProgramFolder = fuzzsupport::scratchFolder();
    try {
        if (!c.load(fuzzsupport::writeScratch("kavox.ini", config), env)) return;
    } catch (const ConfigTimeError&) {
        return;  // start-up stops on an impossible time
    }
    auto& t = c.tables();
    auto& settings = c.settings;
    auto& tree = c.tree;

    Stream stream(replies);
    // A port of this run: a scripted line whose script lives as long as the port.
    std::vector<kavox::serial::CSerial*> opened;
    auto scripted = [&](kavox::serial::CSerial& port, Script& script, int portNum, bool answers) {
        script = Script{};
        if (answers) script.answer = [&stream](const Bytes& b) { return stream.answer(b); };
        port.SetDevice(std::make_unique<kavox::testsupport::ScriptedLine>(script));
        port.Open(portNum, 9600);
        opened.push_back(&port);
        return &script;
    };

    // The recorder: a shift table of its own for each run, in memory where the system has a
    // memory file system; no MySQL; the rest of its outputs kept in memory.
    kavox::journal::ShiftTable shift;
    std::filesystem::remove(w.shiftFolder + "Today.Db");
    FUZZ_CHECK(shift.open(w.shiftFolder));
    kavox::journal::RecorderSettings rs;
    rs.IntegrationUse = true;
    rs.PindarUse = true;
    rs.LomarMtvUse = true;
    kavox::journal::TablesLookup lookup(
        t, [&tree](int n) { return n >= 0 && n < static_cast<int>(tree.nodes.size()) ? tree.nodes[n].obj.Level : -1; },
        [&tree] { return static_cast<int>(tree.nodes.size()); });
    MemoryOutputs outputs;
    kavox::journal::AlarmTransferQueue alarmQueue;
    kavox::journal::Recorder recorder(shift, nullptr, w.texts, rs, lookup, outputs, alarmQueue);
    CheckedEvents events(tree, recorder, w.texts);

    // The Kavo lines the configuration polls.
    std::vector<int> kavoLines;
    for (int line = 0; line < kavox::tables::kKavoLines; ++line)
        if (t.KavoSys->PollCount[line] > 0) {
            kavoLines.push_back(line);
            scripted((*w.kavoPorts)[line], w.kavoScripts[line], line + 1, true);
        }
    std::memset(static_cast<void*>(w.image.get()), 0, sizeof(kavox::areas::TOprosImage));
    kavox::poll::PollConsole console;
    kavox::poll::DiagnosticsView diag;
    const std::string opFn = "Петров", opN1 = "Иван", opN2 = "Сергеевич";
    bool alarmFlag = false;
    kavox::journal::MonitorQueue lomarQueue{-1, -1, -1, -1, -1, -1, -1, -1};
    kavox::poll::LinePoll poll({t, settings, tree, *w.kavoPorts, w.image.get(), events, console, diag, opFn, opN1,
                                opN2, alarmFlag, &lomarQueue, [](int, int, int, const std::string&) {}});
    poll.StartLines(w.clock.now());

    // The block line of the configured version.
    QuietHost host;
    std::unique_ptr<kavox::blocks::Ulmen1Line> ulmen1;
    std::unique_ptr<kavox::blocks::Ulmen2Line> ulmen2;
    kavox::testsupport::ScriptedLine::Script* frameLine = nullptr;
    if (settings.UlmenVersion == 1 && settings.UlmenMPortNum[0] != 0 && settings.UlmenObjCount > 0) {
        frameLine = scripted(w.ulmen1Port, w.ulmen1Script, 1, false);
        kavox::blocks::Ulmen1Settings s1;
        s1.autoDk = settings.UlmenAutoDkUse;
        s1.fixNewWarning = settings.UlmenFixNewWarning;
        s1.hasCamGroups = settings.HasUlmenCamGroups;
        s1.linkName = kLinkName;
        s1.channelWord = kChannelWord;
        ulmen1 = std::make_unique<kavox::blocks::Ulmen1Line>(*t.DarvoSys, w.ulmen1Port, tree, events, host, s1);
    } else if (settings.UlmenVersion == 2) {
        kavox::blocks::Ulmen2Settings s2;
        std::array<kavox::serial::CSerial*, kavox::blocks::kUlmen2Ports> ports{};
        for (int p = 0; p < kavox::blocks::kUlmen2Ports; ++p) {
            s2.portNum[p] = settings.UlmenMPortNum[p];
            s2.interval[p] = settings.UlmenMInterval[p];
            s2.maxErr[p] = settings.UlmenMMaxErr[p];
            s2.objCount[p] = settings.UlmenMObjCount[p];
            ports[p] = &w.ulmen2Ports[p];
            if (s2.portNum[p] > 0) scripted(w.ulmen2Ports[p], w.ulmen2Scripts[p], p + 1, true);
        }
        s2.autoDk = settings.UlmenAutoDkUse;
        ulmen2 = std::make_unique<kavox::blocks::Ulmen2Line>(*t.DarvoSys2, ports, tree, events, host, s2);
    }

    // The version-1 controller's frame: every block answering, nothing in alarm.
    std::array<uint8_t, kavox::blocks::kUlmen1FrameBytes> frame;
    frame.fill(0x80);
    for (std::size_t step = 0; step < kMaxSteps && !stream.empty(); ++step) {
        const uint8_t op = stream.next();
        switch (op & 0x07) {
        case 0: case 1: {  // a tick of a Kavo line
            const uint8_t pick = stream.next();
            if (kavoLines.empty()) break;
            const int next = poll.KavoPollTick(kavoLines[pick % kavoLines.size()]);
            w.clock.advance(static_cast<unsigned>(next > 0 ? next : 50));
            break;
        }
        case 2: {  // a byte of the version-1 frame
            const uint8_t at = stream.next();
            frame[at % frame.size()] = stream.next();
            break;
        }
        case 3:  // a tick of the version-1 line, with a whole frame (bit 3), or none
            if (!ulmen1) break;
            if (op & 0x08) frameLine->unsolicited.assign(frame.begin(), frame.end());
            ulmen1->OprosDarvoTimerTimer();
            w.clock.advance(kUlmen1TickMs);
            break;
        case 4: {  // a tick of a version-2 port
            const uint8_t p = stream.next();
            if (ulmen2) ulmen2->UlmenMTimerTimer(p % kavox::blocks::kUlmen2Ports);
            w.clock.advance(kUlmen2TickMs);
            break;
        }
        case 5:  // time passes: up to about 18 hours
            w.clock.advance(static_cast<unsigned>(stream.next()) * static_cast<unsigned>(stream.next()) * 1000u);
            break;
        case 6: {  // what the operator and clients ask of the block line
            const uint8_t what = stream.next();
            if (ulmen1) {
                switch (what & 0x07) {
                case 0: ulmen1->DkUlmenChannel((what >> 3) & 0x03, (what & 0x20) != 0); break;
                case 1: ulmen1->DkAllUlmenChannels(); break;
                case 2: ulmen1->DarvoDkTimerTimer(); break;
                case 3: ulmen1->DarvoCamTimerTimer(); break;
                case 4: ulmen1->ResetCamTour(), ulmen1->ResetLatches(); break;
                default: ulmen1->ProcessUlmenStates(); break;
                }
            }
            if (ulmen2) {
                const int c = (what >> 3) & 0x03, b = stream.next() & 0x7F;
                kavox::blocks::RequestBlockDk(t.DarvoSys2->Bl[c][b]);
            }
            break;
        }
        default: {  // the alarm reactions of a node, and the alarm reset of the poll
            const uint8_t n = stream.next();
            if (tree.nodes.size() > 1) poll.RunAlarmReactions(1 + n % static_cast<int>(tree.nodes.size() - 1));
            if (op & 0x08) poll.EndViewers(), poll.ResetBlockDevices();
            break;
        }
        }
    }
    // The scripts' answers read this run's stream: the ports are closed and forget them.
    for (auto* port : opened) port->Close();
    for (int line : kavoLines) w.kavoScripts[line] = Script{};
    w.ulmen1Script = Script{};
    for (auto& s : w.ulmen2Scripts) s = Script{};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    World& w = world();
    kavox::SetClock(&w.clock);
    kavox::SetProcessLauncher(&w.launcher);
    kavox::SetSound(&w.sound);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = bytes.find('\0');
    run(bytes.substr(0, nul), nul == std::string_view::npos ? std::string_view{} : bytes.substr(nul + 1));
    return 0;
}
