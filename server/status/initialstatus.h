// The InitialStatus packet: every object of the tree (command 0) or one object named by its type
// and address (command 1301), each as a device block with its current state.
//
// Blocks follow tree order; a block's id is the node's absolute index and its level the record's
// configured Level. Cameras (24, 25) carry the address, login and password as kavox.ini stores
// them, because the client needs them to reach the camera; they are never written to a log.
// Lines are UTF-8; the iServer sends them as one Windows-1251 write.
#pragma once

#include "config/objecttree.h"
#include "journal/eventtexts.h"
#include "packet/packet.h"
#include "status/objectstate.h"
#include "tables/tables.h"

#include <functional>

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

// Which set of attributes an object's device line carries.
enum class LineForm {
    WithOptions,  // command 0: ordinary objects add dk and option
    Located,      // command 1301: lat, lon and description only
};

// The device line of node `id` holding `obj`.
std::string StatusDeviceLine(int id, const tables::SCfgObj& obj, LineForm form);

// The five lines of one object's block; datetime is the time of the request as
// "yyyy-mm-dd hh:nn:ss".
kavox::packet::Lines StatusBlock(int id, const tables::SCfgObj& obj, LineForm form, const StatusSources& src,
                                 const std::string& datetime);

// Command 0: the whole packet. The time is read from the clock once per object.
kavox::packet::Lines BuildInitialStatus(const StatusSources& src);

// Command 1301: the packet of the first node (in index order) whose record has exactly this type
// and address; empty when type is not above 0 or no node matches (nothing is sent then).
kavox::packet::Lines BuildInitialStatusOf(const StatusSources& src, int type, int num1, int num2, int num3);

// The reply to a request of command 0 or 1301 (empty for any other command).
kavox::packet::Lines AnswerInitialStatus(const StatusSources& src, const kavox::integration::Request& request);

// The iServer's handler for commands 0 and 1301 over these sources.
std::function<kavox::packet::Lines(const kavox::integration::Request&)> InitialStatusHandler(StatusSources src);

}  // namespace wardcore::status
