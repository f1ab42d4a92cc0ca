// A small configured complex for the InitialStatus tests: object tree and device tables built
// directly, and a strict reader of the packet as a client receives it.
#pragma once

#include "server/status/initialstatus.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace statustest {

// One object of the fixture: its record and the state the tables hold for it.
struct FixtureObject {
    kavox::tables::SCfgObj obj;
    int code = 0;            // state expected in the packet
    std::string stateName;   // name expected in the packet
};

struct Complex {
    Complex();
    kavox::config::ObjectTreeModel tree;
    kavox::tables::DeviceTables tables;
    kavox::journal::JournalTexts texts;
    std::vector<FixtureObject> expected;  // per node, in index order
    kavox::status::StatusSources sources() const { return {&tree, &tables, &texts}; }
};

struct ParsedDevice {
    std::map<std::string, std::string> attrs;  // attributes of <device>
    std::map<std::string, std::string> state;   // attributes of its one <state>
};

struct ParsedPacket {
    std::string error;  // empty when the packet is well formed and complete
    std::string type;
    std::vector<ParsedDevice> devices;
};

// Parses the Windows-1251 wire bytes with QXmlStreamReader (UTF-8 after conversion); any XML
// error, a second root, a missing closing tag or a device without exactly one state is an error.
ParsedPacket ParseWire(const std::string& cp1251);

// A TCP client of 127.0.0.1:port (blocking connect); -1 when nobody listens.
int ConnectLoopback(int port);
// Bytes from fd until they hold the end of a packet, the peer closes or wait passes.
std::string ReadPacket(int fd, std::chrono::milliseconds wait);

}  // namespace statustest
