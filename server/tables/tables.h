// All device tables of wardcore, created once at start in this order and filled by the loader.
#pragma once

#include "server/tables/auxsys.h"
#include "server/tables/cfgobj.h"
#include "server/tables/darvosys.h"
#include "server/tables/kavo2sys.h"
#include "server/tables/kavosys.h"

#include <memory>

namespace kavox::tables {

// Owns the device tables, one heap object each, so that the very large ones never sit on a stack.
// Members are built in the order written and destroyed in reverse. The struct can be moved but not
// copied; records keep their addresses in a move, and the lookups need every pointer they use to
// be set.
struct DeviceTables {
    std::unique_ptr<TKavoSys> KavoSys = std::make_unique<TKavoSys>();
    std::unique_ptr<TKavo2Sys> Kavo2Sys = std::make_unique<TKavo2Sys>();
    std::unique_ptr<TDarvoSys> DarvoSys = std::make_unique<TDarvoSys>();
    std::unique_ptr<TDarvoSys2> DarvoSys2 = std::make_unique<TDarvoSys2>();
    std::unique_ptr<TLomarSys> LomarSys = std::make_unique<TLomarSys>();
    std::unique_ptr<TVoskelSys> VoskelSys = std::make_unique<TVoskelSys>();
    std::unique_ptr<TAdam4068Sys> Adam4068Sys = std::make_unique<TAdam4068Sys>();
    std::unique_ptr<TTabloSys> TabloSys = std::make_unique<TTabloSys>();
    std::unique_ptr<TDiagSnapshot> DiagSnapshot = std::make_unique<TDiagSnapshot>();
    std::unique_ptr<TBodDiagSnapshot> BodDiagSnapshot = std::make_unique<TBodDiagSnapshot>();
};

}  // namespace kavox::tables
