// Test driver for the version-3 block line over the real bridge library (which lists the bridges
// when it loads, so it runs in a process of its own with SERBRIDGE_DIR set). Start-up's search
// and channel set-up run first, then channel 1 is polled on command.
//   bridgepoll_probe SERNUM TIMEOUT_MS BLOCK...      (block numbers of channel 1)
// Prints "device <index>" after the set-up. Commands on standard input, one a line:
//   ticks N   N ticks of channel 1, TIMEOUT_MS apart; prints what happened ("event <code>
//             <type> <num1> <num2> <num3>", "status <text>"), then one line per block
//             "block <num> <input 1..5 states> <output state>" and "done".
#include "common/objecttypes.h"
#include "server/blocks/bridgepoll.h"
#include "server/startup/bridgesetup.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct PrintedEvents : kavox::poll::PollEvents {
    void AddEvent(const kavox::journal::EventArgs& a) override {
        std::printf("event %d %d %d %d %d\n", a.code, a.devType, a.num1, a.num2, a.num3);
    }
    void AddEventPush(const kavox::journal::EventArgs& a) override { AddEvent(a); }
};

struct PrintedHost : kavox::blocks::BridgeHost {
    void bridgeStatus(const std::string& text) override { std::printf("status %s\n", text.c_str()); }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string serNum = argv[1];
    const int timeoutMs = std::atoi(argv[2]);
    std::vector<int> blocks;
    for (int k = 3; k < argc; ++k)
        blocks.push_back(std::atoi(argv[k]));

    auto& calls = kavox::startup::LibraryBridgeCalls();
    const int device = kavox::startup::FindBridge(calls, serNum);
    if (device < 0 || kavox::startup::SetUpBridge(calls, device, 0, timeoutMs) != 0) {
        std::printf("device -1\n");
        return 1;
    }
    std::printf("device %d\n", device);
    std::fflush(stdout);

    kavox::tables::TDarvoSys darvo;
    kavox::config::ObjectTreeModel tree;
    tree.append(-1, {});
    auto& ch = darvo.Kanal[0];
    ch.Present = true;
    int n = 0;
    for (int num : blocks) {
        auto& bl = ch.Bl[num - 1];
        bl.Present = true;
        for (int i = 0; i < 5; ++i) {
            kavox::tables::SCfgObj o;
            o.Type = kavox::ObjectType::BlockInput, o.Num1 = 1, o.Num2 = num, o.Num3 = i + 1;
            bl.Sd[i].Present = true;
            bl.Sd[i].NodeIndex = tree.append(0, {0, -1, 0, o});
        }
        kavox::tables::SCfgObj o;
        o.Type = kavox::ObjectType::BlockOutput, o.Num1 = 1, o.Num2 = num, o.Num3 = 1;
        bl.Iu[0].Present = true;
        bl.Iu[0].NodeIndex = tree.append(0, {0, -1, 0, o});
    }
    for (int b = 0; b < 128; ++b)
        if (ch.Bl[b].Present) darvo.BlockList[0][n++] = b;

    PrintedEvents events;
    PrintedHost host;
    kavox::blocks::BridgeSettings s;
    s.serNum = serNum;
    s.timeoutMs = timeoutMs;
    s.gaugeMax = kavox::startup::BridgeGaugeMax(timeoutMs, 1);
    kavox::blocks::BridgeLine line(darvo, calls, device, tree, events, host, s);

    for (std::string cmd; std::getline(std::cin, cmd);) {
        if (cmd.rfind("ticks ", 0) != 0) continue;
        const int count = std::atoi(cmd.c_str() + 6);
        for (int t = 0; t < count; ++t) {
            line.BridgeTimerTimer(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        }
        for (int num : blocks) {
            const auto& bl = ch.Bl[num - 1];
            std::printf("block %d", num);
            for (int i = 0; i < 5; ++i)
                std::printf(" %d", bl.Sd[i].State);
            std::printf(" %d\n", bl.Iu[0].State);
        }
        std::printf("done\n");
        std::fflush(stdout);
    }
    return 0;
}
