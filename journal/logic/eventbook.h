// The packet builder of the double click: the EventBook packet of a working-table row, its
// object found in the viewer's device tables (a row whose object has no place gives id, level
// and coordinates 0 and an empty description).
#pragma once

#include "common/packet/packet.h"
#include "journal/logic/viewertables.h"
#include "journal/logic/worktable.h"

namespace kavox::wardlog {

packet::Lines EventBookFor(const DeviceTables& tables, const WorkRow& row);

}  // namespace kavox::wardlog
