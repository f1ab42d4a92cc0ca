// Device tables kept from one fuzz run to the next. The server's tables are large (the serial
// lines alone about 50 MB): constructing them for every input made a run cost the whole tables,
// whatever the input named. Here one set serves every run, and after a run every record the run
// can have changed is put back to its values as constructed, copied from an untouched set made
// once. What a run can change: the records the objects of its tree locate (with the poll order of
// their Kavo line and the whole channel of a block line, whose state processing walks every
// block of a present channel), the UDP lines its loader opened, and the few values of each table
// outside its records. The small tables are copied whole.
//
// When a table gains a value outside its records, add it to reset(): a value left over would
// make runs depend on earlier ones.
#pragma once

#include "server/config/loadconfig.h"
#include "server/config/objecttree.h"
#include "server/tables/locate.h"
#include "server/tables/tables.h"

#include <cstddef>
#include <string>
#include <vector>

namespace fuzzsupport {

class ReusedTables {
public:
    kavox::tables::DeviceTables& tables() { return work_; }

    // Puts back what a run with this tree (as loaded) and udpLines UDP lines can have changed.
    void reset(const kavox::config::ObjectTreeModel& tree, std::size_t udpLines) {
        using namespace kavox::tables;
        DeviceTables& w = work_;
        const DeviceTables& p = pristine();
        for (std::size_t n = 1; n < tree.nodes.size(); ++n) {
            const auto& o = tree.nodes[n].obj;
            const TableEntry at = Locate(o.Type, o.Num1, o.Num2, o.Num3);
            const auto line = static_cast<std::size_t>(at.line);
            const auto device = static_cast<std::size_t>(at.device);
            switch (at.table) {
            case Table::KavoElement: case Table::PemoInput: case Table::PemoOutput: case Table::KavoSection:
            case Table::KavoUnit:
                w.KavoSys->Dev[line][device] = p.KavoSys->Dev[line][device];
                w.KavoSys->PollOrder[line] = p.KavoSys->PollOrder[line];
                w.KavoSys->PollCount[line] = p.KavoSys->PollCount[line];
                w.KavoSys->LineUsed[line] = p.KavoSys->LineUsed[line];
                break;
            case Table::BlockInput: case Table::BlockOutput: case Table::CameraGroup:
                w.DarvoSys->Kanal[line] = p.DarvoSys->Kanal[line];
                break;
            case Table::BlockInput2: case Table::BlockOutput2:
                w.DarvoSys2->Bl[line] = p.DarvoSys2->Bl[line];
                break;
            case Table::AdamRelay: case Table::LomarCamera:  // small tables, renewed below
            default: break;
            }
        }
        for (std::size_t l = 0; l < udpLines && l < w.Kavo2Sys->Line.size(); ++l) {
            TKavo2SysCh& c = w.Kavo2Sys->Line[l];
            const TKavo2SysCh& f = p.Kavo2Sys->Line[l];
            c.Used = f.Used;
            c.Host = f.Host;
            c.Port = f.Port;
            c.Dev = f.Dev;
            c.PollOrder = f.PollOrder;
            c.PollCount = f.PollCount;
        }
        // Values outside the records.
        w.KavoSys->Present = p.KavoSys->Present;
        w.KavoSys->Ul = p.KavoSys->Ul;
        w.KavoSys->Uh = p.KavoSys->Uh;
        w.KavoSys->AutoDk = p.KavoSys->AutoDk;
        w.KavoSys->AutoDkPeriod = p.KavoSys->AutoDkPeriod;
        w.Kavo2Sys->Present = p.Kavo2Sys->Present;
        TDarvoSys& d = *w.DarvoSys;
        const TDarvoSys& df = *p.DarvoSys;
        d.NoFrameCount = df.NoFrameCount;
        d.LinkState = df.LinkState;
        d.LastLinkState = df.LastLinkState;
        d.DkWaitShort = df.DkWaitShort;
        d.DkWaitLong = df.DkWaitLong;
        d.CamSlots = df.CamSlots;
        d.CamSlotsNext = df.CamSlotsNext;
        d.BlockList = df.BlockList;
        d.AnyAlarmMsg = df.AnyAlarmMsg;
        w.DarvoSys2->BlockList = p.DarvoSys2->BlockList;
        w.DarvoSys2->DkInterval = p.DarvoSys2->DkInterval;
        // The small tables whole (copied in place: a new allocation every run would cost fresh
        // pages under the address sanitizer's quarantine).
        *w.LomarSys = *p.LomarSys;
        *w.VoskelSys = *p.VoskelSys;
        *w.Adam4068Sys = *p.Adam4068Sys;
        *w.TabloSys = *p.TabloSys;
        *w.DiagSnapshot = *p.DiagSnapshot;
        *w.BodDiagSnapshot = *p.BodDiagSnapshot;
    }

private:
    static const kavox::tables::DeviceTables& pristine() {
        static const kavox::tables::DeviceTables p;
        return p;
    }
    kavox::tables::DeviceTables work_;
};

// One load of a kavox.ini into reused tables, and what the loader fills besides them. When it goes,
// the tables are put back from what this load and the run after it can have changed.
struct LoadedConfig {
    explicit LoadedConfig(ReusedTables& tables) : reused(tables) {}
    ~LoadedConfig() { reused.reset(tree, udp.size()); }
    LoadedConfig(const LoadedConfig&) = delete;
    LoadedConfig& operator=(const LoadedConfig&) = delete;

    // LoadConfig on the file at path (its result; ConfigTimeError passes through).
    int load(const std::string& path, const kavox::config::LoadEnv& env) {
        return kavox::config::LoadConfig(path, env, {settings, reused.tables(), tree, lomarTree, operators, udp}, &problem);
    }
    kavox::tables::DeviceTables& tables() { return reused.tables(); }

    ReusedTables& reused;
    kavox::config::CoreSettings settings;
    kavox::config::ObjectTreeModel tree;
    kavox::config::LomarTreeModel lomarTree;
    kavox::operators::TSysOperatorList operators;
    std::vector<std::string> udp;
    std::string problem;
};

}  // namespace fuzzsupport
