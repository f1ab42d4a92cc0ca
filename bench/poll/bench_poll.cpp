// CPU time of one whole tick of a Kavo line (read the reply, decode it, the state engine with its
// image write, send the next state poll; the sensor quiet, so no event) against the time the same
// exchange takes on the wire, at 115200 Bd and at 4800 Bd; then the CPU of 256 lines, each ticked
// at the shortest line interval (50 ms), as a share of one core. Ratios come from one run.
//
// Two lines beneath the port: an in-memory sensor that answers every state poll at once with the
// same reply, B5 FE addr 03 31 12 80 01 sum (on, quiet, settings 0x12, level 0x80), which shows
// the poll's own work; and a pseudo-terminal with the simulator's sensor model, which adds the
// system calls of a real port (the ticking thread's CPU only; the simulator's thread is not
// counted).
#include "bench/poll/memoryport.h"
#include "common/areas/areas.h"
#include "server/poll/linepoll.h"
#include "tools/devsim/core/simulator.h"
#include "tools/devsim/kavo/kavoline.h"

#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

constexpr int kBitsPerByte = 10;        // 8N1
constexpr int kRequestBytes = 5;        // B5 addr 00 22 sum
constexpr int kPreambleBytes = 3;       // FF FF FF, at 4800 Bd only
constexpr int kReplyBytes = 9;          // B5 FE addr 03 31 s l st sum
constexpr int kShortestIntervalMs = 50;
constexpr int kTicks = 200000;

// A quiet sensor at one address: every state poll to it is answered at once.
class QuietSensor : public kavox::bench::MemoryPort {
public:
    explicit QuietSensor(uint8_t addr) : addr_(addr) {}

protected:
    std::vector<uint8_t> answer(const uint8_t* buf, int count) override {
        if (count != kRequestBytes || buf[0] != 0xB5 || buf[1] != addr_ || buf[3] != 0x22) return {};
        return withSum({0xB5, 0xFE, addr_, 0x03, 0x31, 0x12, 0x80, 0x01});
    }

private:
    uint8_t addr_;
};

class NoEvents : public kavox::poll::PollEvents {
public:
    void AddEvent(const kavox::journal::EventArgs&) override { ++count; }
    void AddEventPush(const kavox::journal::EventArgs&) override { ++count; }
    long count = 0;
};

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double wireMs(int bytes, int baud) { return bytes * kBitsPerByte * 1000.0 / baud; }

struct Rig {
    // ptyPort > 0: line 0 is that real port instead of an in-memory sensor.
    explicit Rig(int lines, int baud, int ptyPort = 0) {
        ports = std::make_unique<std::array<kavox::serial::CSerial, kavox::tables::kKavoLines>>();
        image = std::make_unique<kavox::areas::TOprosImage>();
        tree.nodes.emplace_back();
        auto& k = *tables.KavoSys;
        for (int l = 0; l < lines; ++l) {
            auto& d = k.Dev[static_cast<std::size_t>(l)][4];
            d.Present = true;
            d.Kind = 0;
            d.ElemPresent[0] = true;
            kavox::config::ObjNode node;
            node.obj.Type = 1;
            node.obj.Num1 = 5;
            node.obj.Num3 = l + 1;
            d.NodeIndex[0] = static_cast<int>(tree.nodes.size());
            tree.nodes.push_back(node);
            k.PollOrder[static_cast<std::size_t>(l)][0] = 5;
            k.PollCount[static_cast<std::size_t>(l)] = 1;
            k.LineUsed[static_cast<std::size_t>(l)] = true;
            settings.KavoPortNum[static_cast<std::size_t>(l)] = l + 1;
            settings.KavoNoAnswerTicks[static_cast<std::size_t>(l)] = 20;
            if (ptyPort > 0) {
                settings.KavoPortNum[static_cast<std::size_t>(l)] = ptyPort;
                (*ports)[static_cast<std::size_t>(l)].Open(ptyPort, baud);
                continue;
            }
            (*ports)[static_cast<std::size_t>(l)].SetDevice(std::make_unique<QuietSensor>(5));
            (*ports)[static_cast<std::size_t>(l)].Open(l + 1, baud);
        }
        poll = std::make_unique<kavox::poll::LinePoll>(kavox::poll::PollEnv{
            tables, settings, tree, *ports, image.get(), events, console, diag, name, name, name, alarm, nullptr, {}});
        poll->StartLines(0);
        for (int l = 0; l < lines; ++l)
            for (int i = 0; i < 3; ++i) {
                poll->KavoPollTick(l);  // first state recorded; quiet from here on
                if (ptyPort > 0) waitReply(l);
            }
        events.count = 0;
    }
    // Until the reply to the last request waits at the port (a real line's one interval).
    void waitReply(int line) {
        auto& port = (*ports)[static_cast<std::size_t>(line)];
        for (int i = 0; i < 20000 && port.InQueue() < kReplyBytes; ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    kavox::tables::DeviceTables tables;
    kavox::config::CoreSettings settings;
    kavox::config::ObjectTreeModel tree;
    std::unique_ptr<std::array<kavox::serial::CSerial, kavox::tables::kKavoLines>> ports;
    std::unique_ptr<kavox::areas::TOprosImage> image;
    NoEvents events;
    kavox::poll::PollConsole console;
    kavox::poll::DiagnosticsView diag;
    std::string name;
    bool alarm = false;
    std::unique_ptr<kavox::poll::LinePoll> poll;
};

// CPU seconds per tick, ticking lines 0..lines-1 in turn.
double cpuPerTick(Rig& rig, int lines) {
    const double t0 = cpuSeconds();
    for (int i = 0; i < kTicks; ++i) rig.poll->KavoPollTick(i % lines);
    const double per = (cpuSeconds() - t0) / kTicks;
    if (rig.events.count != 0) std::printf("warning: %ld events during the run\n", rig.events.count);
    return per;
}

// The same over a pseudo-terminal: CPU of the ticks alone, the waits for the replies excluded.
double ptyCpuPerTick(int baud) {
    constexpr int kPtyTicks = 3000;
    constexpr int kPort = 1;
    char dir[] = "/tmp/kavox-bench-poll-XXXXXX";
    if (!::mkdtemp(dir)) return -1;
    ::setenv("KAVOX_HOME", dir, 1);
    double per = -1;
    {
        kavox::devsim::Simulator sim(dir);
        auto& line = sim.addLine(kPort, std::make_unique<kavox::devsim::kavo::KavoLine>());
        kavox::devsim::kavo::DeviceScript sensor;
        kavox::devsim::kavo::ApplyOption("kind mirta", sensor);
        line.setDevice(5, sensor);
        sim.start();
        Rig rig(1, baud, kPort);
        double cpu = 0;
        for (int i = 0; i < kPtyTicks; ++i) {
            const double t0 = cpuSeconds();
            rig.poll->KavoPollTick(0);
            cpu += cpuSeconds() - t0;
            rig.waitReply(0);
        }
        if (rig.events.count != 0) std::printf("warning: %ld events during the run\n", rig.events.count);
        per = cpu / kPtyTicks;
    }
    std::filesystem::remove_all(dir);
    return per;
}

}  // namespace

int main() {
    for (int baud : {115200, 4800}) {
        Rig rig(1, baud);
        const double cpuMs = cpuPerTick(rig, 1) * 1000.0;
        const int bytes = kRequestBytes + kReplyBytes + (baud == 4800 ? kPreambleBytes : 0);
        const double wire = wireMs(bytes, baud);
        const double ptyMs = ptyCpuPerTick(baud) * 1000.0;
        std::printf("one tick at %6d Bd: wire %.3f ms (%d bytes); CPU in memory %.4f ms = %.3f %% of the wire time, "
                    "on a pty %.4f ms = %.3f %%\n",
                    baud, wire, bytes, cpuMs, 100.0 * cpuMs / wire, ptyMs, 100.0 * ptyMs / wire);
    }
    Rig rig(kavox::tables::kKavoLines, 115200);
    const double cpuMs = cpuPerTick(rig, kavox::tables::kKavoLines) * 1000.0;
    const double ticksPerSecond = kavox::tables::kKavoLines * 1000.0 / kShortestIntervalMs;
    std::printf("256 lines at %d ms: %.0f ticks/s x %.4f ms CPU = %.2f %% of one core\n", kShortestIntervalMs,
                ticksPerSecond, cpuMs, ticksPerSecond * cpuMs / 10.0);
    return 0;
}
