// bench_poll_ombra: one pass of an Ombra processing unit with 200 detection units of which 50
// change (the reply read and decoded, the state engine, the events recorded and written to MySQL
// as one multi-row INSERT) against the raw multi-row INSERT of the same 50 rows into the same
// server through the client library.
//
//   eval "$(scripts/mariadb-test-server.sh start)"; build/bin/bench_poll_ombra
//
// The unit answers every state poll at once from memory; its 50 changing units report a fault in
// one pass and norm in the next, so every pass records 50 events (a fault is not latched, so no
// acknowledgement is sent between passes). The two sides run in alternating rounds against the
// same server; the ratio is the pass rate over the raw rate (goal: at least 0.8).
#include "bench/journal/journalbench.h"
#include "bench/poll/memoryport.h"
#include "common/datetime.h"
#include "common/objecttypes.h"
#include "common/db/eventsschema.h"
#include "server/poll/linepoll.h"

#include <unistd.h>

#include <cstdio>
#include <string>

using namespace kavox;

namespace {

constexpr int kAddr = 5;
constexpr int kUnits = 200;
constexpr int kChanging = 50;
constexpr int kRounds = 10;
constexpr int kPassesPerRound = 20;

// The Ombra on the wire: B5 FE 05 66 31, section bits, device bits (ready), 100 unit bytes, sum.
class OmbraPort : public bench::MemoryPort {
public:
    bool faults = false;

protected:
    std::vector<uint8_t> answer(const uint8_t* buf, int count) override {
        if (count != 6 || buf[0] != 0xB5 || buf[1] != kAddr || buf[2] != 0xFE || buf[4] != 0x2E) return {};
        std::vector<uint8_t> f{0xB5, 0xFE, kAddr, 0x66, 0x31, 0x00, 0x01};
        for (int b = 0; b < kUnits / 2; ++b) {
            const bool changing = b < kChanging / 2;
            f.push_back(faults && changing ? 0x88 : 0x00);  // fault (nibble bit 3) of both units
        }
        return withSum(std::move(f));
    }
};

}  // namespace

int main() {
    bench::BenchDatabase base;
    if (!base.open("ombra", "poll/ombra")) return 1;
    db::MySql& mysql = base.mysql;
    db::MySql& raw = base.raw;
    const std::string& dbName = base.name;
    const std::string& qdb = base.quoted;

    int rc = 0;
    {
        bench::CountingOutputs out;
        bench::RecorderRig rig(dbName, out, &mysql);
        rig.settings.MySqlUse = 1;
        rig.settings.MySqlDbName = dbName;
        rig.rec.initNextEventNum();

        // The processing unit at address 5 of line 1: 4 sections of 50 units.
        auto& tables = *rig.tables;
        config::CoreSettings settings;
        config::ObjectTreeModel tree;
        tree.nodes.emplace_back();
        auto& d = tables.KavoSys->Dev[0][kAddr - 1];
        d.Present = true;
        d.Kind = ObjectType::BodOmbra;
        d.ElemPresent[0] = true;
        d.Sections.assign(4, tables::TDd{});
        d.Units.assign(kUnits, tables::TDd{});
        config::ObjNode devNode;
        devNode.obj.Type = ObjectType::BodOmbra;
        devNode.obj.Num1 = kAddr;
        devNode.obj.Num3 = 1;
        devNode.obj.Name = "Ombra";
        d.NodeIndex[0] = static_cast<int>(tree.nodes.size());
        tree.nodes.push_back(devNode);
        for (int u = 0; u < kUnits; ++u) {
            const int section = u < 100 ? (u < 50 ? 1 : 2) : (u < 150 ? 3 : 4);
            auto& unit = d.Units[static_cast<std::size_t>(u)];
            unit.Present = true;
            unit.Section = section;
            d.Sections[static_cast<std::size_t>(section - 1)].Present = true;
            config::ObjNode n;
            n.parent = d.NodeIndex[0];
            n.obj.Type = ObjectType::UnitOmbra;
            n.obj.Num1 = kAddr;
            n.obj.Num2 = section * 100 + u % 100;
            n.obj.Num3 = 1;
            n.obj.Name = "ИП " + std::to_string(u);
            unit.NodeIndex = static_cast<int>(tree.nodes.size());
            tree.nodes.push_back(n);
        }
        auto& k = *tables.KavoSys;
        k.PollOrder[0][0] = kAddr;
        k.PollCount[0] = 1;
        k.LineUsed[0] = true;
        settings.KavoPortNum[0] = 1;
        settings.KavoPortInterval[0] = 50;
        settings.KavoNoAnswerTicks[0] = 25;
        auto ports = std::make_unique<std::array<serial::CSerial, tables::kKavoLines>>();
        auto device = std::make_unique<OmbraPort>();
        OmbraPort* ombra = device.get();
        (*ports)[0].SetDevice(std::move(device));
        (*ports)[0].Open(1, 115200);
        poll::RecorderEvents events(rig.rec);
        poll::PollConsole console;
        poll::DiagnosticsView diag;
        const std::string op = "Петров";
        bool alarm = false;
        poll::LinePoll linePoll(poll::PollEnv{
            tables, settings, tree, *ports, nullptr, events, console, diag, op, op, op, alarm, nullptr, {}});
        linePoll.StartLines(0);
        // One pass: the reply to the last poll is read, decoded and processed; the next poll goes
        // out with the other half of the toggle.
        auto pass = [&] {
            ombra->faults = !ombra->faults;
            linePoll.KavoPollTick(0);
        };
        for (int i = 0; i < 4; ++i)
            pass();  // first states recorded

        const std::string when = FormatDateTime(45000.5);
        int rawNum = 1000000;
        auto rawInsert = [&](int code) {
            std::string sql = bench::rawEventsInsertHead(qdb);
            for (int u = 0; u < kChanging; ++u) {
                journal::EventArgs a;
                a.code = code;
                a.devType = ObjectType::UnitOmbra;
                a.num1 = kAddr;
                a.num2 = 100 + u;
                a.num3 = 1;
                a.name = "ИП " + std::to_string(u);
                a.opFn = a.opN1 = a.opN2 = op;
                sql += (u ? ", " : "") + bench::rawEventTuple(raw, rawNum++, when, "Неисправность", a);
            }
            return raw.execute(sql);
        };

        const int before = rig.rec.NextEventNum;
        int passes = 0;
        // Rounds of each, alternating, timed; prints the pass rate over the raw rate. The second
        // placement matters because the pass sends its insert before the shift table commits.
        auto measure = [&](const char* how) {
            const auto [passMs, rawMs] = bench::timeAlternating(
                kRounds,
                [&] {
                    for (int i = 0; i < kPassesPerRound; ++i) pass();
                },
                [&] {
                    for (int i = 0; i < kPassesPerRound; ++i)
                        if (!rawInsert(i % 2 ? 1 : 12)) rc = 1;
                });
            const int n = kRounds * kPassesPerRound;
            passes += n;
            std::printf(
                "poll/ombra (%s): %d passes of a 200-unit Ombra, %d changes each (read, decode, engine, %d events "
                "recorded, one multi-row INSERT): %.1f ms (%.3f ms/pass)\n",
                how, n, kChanging, n * kChanging, passMs, passMs / n);
            std::printf("poll/ombra (%s): %d raw multi-row INSERTs of %d rows: %.1f ms (%.3f ms/statement)\n", how,
                        n, kChanging, rawMs, rawMs / n);
            std::printf("poll/ombra (%s): pass rate / raw rate = %.2f (goal: at least 0.8)\n", how, rawMs / passMs);
        };
        bench::measureInBothPlacements("poll/ombra", measure);
        const int recorded = rig.rec.NextEventNum - before;
        if (recorded != passes * kChanging || rig.settings.MySqlUse != 1) {
            std::printf("poll/ombra: expected %d events written, got %d\n", passes * kChanging, recorded);
            rc = 1;
        }
    }
    return rc;
}
