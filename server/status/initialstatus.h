// The InitialStatus packet: every object of the tree (command 0) or one object named by its type
// and address (command 1301), each as a device block with its current state.
//
// Blocks follow tree order; a block's id is the node's absolute index and its level the record's
// configured Level. Cameras (24, 25) carry the address, login and password as kavox.ini stores
// them, because the client needs them to reach the camera; they are never written to a log.
// The packet is written directly in its wire form (Windows-1251, every line ended by CR LF), with
// no string per line, since the whole tree of the largest complex is some ten megabytes.
#pragma once

#include "config/objecttree.h"
#include "journal/eventtexts.h"
#include "packet/packet.h"
#include "status/objectstate.h"
#include "tables/tables.h"

#include <functional>
#include <string>

namespace kavox::integration {
struct Request;
}

namespace wardcore::status {

inline constexpr int kCommandAllObjects = 0;    // InitialStatus of the whole tree
inline constexpr int kCommandOneObject = 1301;  // InitialStatus of one object

// What the builder reads; not owned.
struct StatusSources {
    const config::ObjectTreeModel* tree = nullptr;
    const tables::DeviceTables* tables = nullptr;
    const kavox::journal::JournalTexts* texts = nullptr;
};

// Command 0: the whole packet. The time is read from the clock once per object.
std::string BuildInitialStatus(const StatusSources& src);

// Command 1301: the packet of the first node (in index order) whose record has exactly this type
// and address; empty when type is not above 0 or no node matches (nothing is sent then).
std::string BuildInitialStatusOf(const StatusSources& src, int type, int num1, int num2, int num3);

// The reply to a request of command 0 or 1301 (empty for any other command).
std::string AnswerInitialStatus(const StatusSources& src, const kavox::integration::Request& request);

// The iServer's handler for commands 0 and 1301 over these sources.
std::function<std::string(const kavox::integration::Request&)> InitialStatusHandler(StatusSources src);

}  // namespace wardcore::status
