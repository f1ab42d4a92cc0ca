// The InitialStatus packet: every object of the tree (command 0) or one object named by its type
// and address (command 1301), each as a device block with its current state.
//
// Blocks follow tree order; a block's id is the node's absolute index and its level the record's
// configured Level. Cameras (24, 25) carry the address, login and password as kavox.ini stores
// them, because the client needs them to reach the camera; they are never written to a log.
// The packet is written directly in its wire form (Windows-1251, every line ended by CR LF), with
// no string per line, and in pieces as the client takes them, since the whole tree of the largest
// complex is some ten megabytes: the server goes on serving other clients between the pieces.
#pragma once

#include "server/config/objecttree.h"
#include "server/journal/eventtexts.h"
#include "common/packet/packet.h"
#include "server/status/objectstate.h"
#include "server/tables/tables.h"

#include <functional>
#include <memory>
#include <string>

namespace kavox::integration {
struct Request;
}

namespace kavox::status {

inline constexpr int kCommandAllObjects = 0;    // InitialStatus of the whole tree
inline constexpr int kCommandOneObject = 1301;  // InitialStatus of one object

// What the builder reads; not owned.
struct StatusSources {
    const config::ObjectTreeModel* tree = nullptr;
    const tables::DeviceTables* tables = nullptr;
    const kavox::journal::JournalTexts* texts = nullptr;
};

// Command 0: the whole packet, in pieces. The state and the time of every object are taken now
// (the time read from the clock once per object); the lines are written as the pieces are asked
// for, from the tree and texts of src, which must outlive the pieces.
std::unique_ptr<kavox::packet::PacketPieces> InitialStatusPieces(const StatusSources& src);

// Command 1301: the packet of the first node (in index order) whose record has exactly this type
// and address; none when type is not above 0 or no node matches (nothing is sent then).
std::unique_ptr<kavox::packet::PacketPieces> InitialStatusPiecesOf(const StatusSources& src, int type, int num1,
                                                                   int num2, int num3);

// The same packets whole (an empty string where there is none).
std::string BuildInitialStatus(const StatusSources& src);
std::string BuildInitialStatusOf(const StatusSources& src, int type, int num1, int num2, int num3);

// The reply to a request of command 0 or 1301 (none for any other command).
std::unique_ptr<kavox::packet::PacketPieces> AnswerInitialStatus(const StatusSources& src,
                                                                 const kavox::integration::Request& request);

// The iServer's handler for commands 0 and 1301 over these sources.
std::function<std::unique_ptr<kavox::packet::PacketPieces>(const kavox::integration::Request&)> InitialStatusHandler(
    StatusSources src);

}  // namespace kavox::status
