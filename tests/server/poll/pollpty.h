// The fixture of the line poll over a real port: a simulated Kavo line on a pseudo-terminal whose
// devices are the simulator's models, the real clock, ticks one line interval apart.
#pragma once

#include "polltestbed.h"

#include "common/eventcodes.h"
#include "common/objecttypes.h"
#include "tests/support/tempfolder.h"
#include "tools/devsim/core/simulator.h"
#include "tools/devsim/kavo/kavoline.h"

#include <algorithm>

namespace kavox::polltest {

using kavox::devsim::kavo::ApplyOption;
using kavox::devsim::kavo::DeviceScript;

constexpr int kPtyPort = 3;
constexpr int kMaxTicks = 60;

struct PollPty : PollTestbed {
    PollPty() : PollTestbed(true, kPtyPort) {}
    void SetUp() override {
        PollTestbed::SetUp();
        sim = std::make_unique<kavox::devsim::Simulator>(home.path);
        line = &sim->addLine(kPtyPort, std::make_unique<kavox::devsim::kavo::KavoLine>());
    }
    void TearDown() override {
        PollTestbed::TearDown();  // the port closes before its line goes
        sim.reset();
    }
    // A sensor model of kind at addr on the simulated line and in the tables.
    void sensor(int addr, const char* kind, int devKind, int type) {
        DeviceScript s;
        EXPECT_FALSE(ApplyOption(std::string("kind ") + kind, s));
        line->setDevice(static_cast<uint8_t>(addr), s);
        addDevice(addr, devKind, type);
    }
    // A multi-input unit model of kind at addr, with the elements numbered in `elements` (from 1)
    // in the tables, each with a tree node of its own (Num2 = its number).
    void unitModel(int addr, const char* kind, int devKind, int type, std::vector<int> elements) {
        DeviceScript s;
        EXPECT_FALSE(ApplyOption(std::string("kind ") + kind, s));
        line->setDevice(static_cast<uint8_t>(addr), s);
        const int first = addDevice(addr, devKind, type);
        auto& d = dev(addr);
        d.ElemPresent[0] = false;
        d.NodeIndex[0] = 0;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const auto el = static_cast<std::size_t>(elements[i] - 1);
            int idx = first;
            if (i > 0) idx = addChild(0, tree.nodes[static_cast<std::size_t>(first)].obj);
            tree.nodes[static_cast<std::size_t>(idx)].obj.Num2 = elements[i];
            d.ElemPresent[el] = true;
            d.NodeIndex[el] = idx;
        }
    }
    // A model at addr on the simulated line, made by its options ("kind pemo", "barrier 1").
    void model(int addr, std::initializer_list<std::string> options) {
        DeviceScript s;
        for (const auto& o : options)
            EXPECT_FALSE(ApplyOption(o, s)) << o;
        line->setDevice(static_cast<uint8_t>(addr), s);
    }
    void option(int addr, const std::string& o) {
        line->editDevice(static_cast<uint8_t>(addr), [&](DeviceScript& s) { EXPECT_FALSE(ApplyOption(o, s)) << o; });
    }
    // A Pemo-IP block at addr with input 1 paired with output 1 (a barrier), the line's quota 6
    // poll passes; the tree nodes of the input and the output.
    struct BarrierNodes {
        int input = 0, output = 0;
    };
    BarrierNodes barrierBlock(int addr) {
        BarrierNodes n;
        n.input = addDevice(addr, 11, ObjectType::PemoInput);
        auto& d = dev(addr);
        d.TordalFlag[0] = true;
        d.ElemPresent[8] = true;
        kavox::tables::SCfgObj o;
        o.Type = ObjectType::PemoOutput;
        o.Num1 = 255;
        o.Num2 = 1;
        o.Num3 = kLine + 1;
        o.Name = "Шлагбаум";
        n.output = addChild(0, o);
        d.NodeIndex[8] = n.output;
        settings.KavoLineQuota[kLine] = 6;
        return n;
    }
    // Ticks until the device shows state (at most kMaxTicks); the ticks it took.
    int ticksUntil(int addr, int state, int element = 0) {
        for (int n = 1; n <= kMaxTicks; ++n) {
            tick();
            if (dev(addr).State[static_cast<std::size_t>(element)] == state) return n;
        }
        return -1;
    }
    // Ticks until done() holds (at most kMaxTicks); false when it never did.
    template <class Fn>
    bool until(Fn done) {
        for (int n = 0; n < kMaxTicks; ++n) {
            if (done()) return true;
            tick();
        }
        return done();
    }
    // The codes of the events recorded from position from on.
    std::vector<int> codesSince(std::size_t from) const {
        std::vector<int> c;
        for (std::size_t i = from; i < events.events.size(); ++i)
            c.push_back(events.events[i].args.code);
        return c;
    }
    std::vector<int> heardCommands(int addr) const {
        std::vector<int> out;
        for (const auto& r : line->requests())
            if (r.addr == addr) out.push_back(r.command);
        return out;
    }

    kavox::testsupport::HomeFolder home{"kavox_poll_pty"};
    std::unique_ptr<kavox::devsim::Simulator> sim;
    kavox::devsim::kavo::KavoLine* line = nullptr;
};

inline int count(const std::vector<int>& v, int x) { return static_cast<int>(std::count(v.begin(), v.end(), x)); }

}  // namespace kavox::polltest
