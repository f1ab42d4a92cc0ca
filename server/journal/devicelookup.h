// What the recorder's device block needs to know about an event's element: its tree index,
// coordinates, description and control flag, and the facts the state rewrites test. The lookup
// follows the element tables of each recorder variant; every index is range-checked, and an
// element outside the tables gives id 0, no coordinates, under control.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kavox::tables {
struct DeviceTables;
}

namespace kavox::journal {

// Which recorder asks: the element tables differ slightly between them.
enum class BlockForm {
    Event,   // AddEvent, AddEventPush
    Dated,   // AddEventAt (short device line)
    Values,  // AddEventValues
    Udp,     // AddUdpEvent (UDP line table, zero-based indexes)
    Queue,   // QueueEventXml
};

struct ElementInfo {
    int nodeIndex = 0;       // tree index (0 when the type is not in the table)
    double lat = 0.0, lon = 0.0;
    std::string description;
    bool controlled = true;  // false: the block carries the control-off state
    // Pemo-IP input (type 11): the element drives a barrier; its link event was recorded.
    bool tordalFlag = false;
    bool linkEventDone = false;
    // Block-line call input (types 3, 33 with ConnectBlock): its State and the State of the
    // paired output num3 - 3 of the same block.
    bool callInput = false;
    int inputState = 0;
    int outputState = 0;
};

struct UdpLineInfo {
    std::string host;  // udp_adress
    int port = 0;      // udp_port
};

class DeviceLookup {
public:
    virtual ~DeviceLookup() = default;
    virtual ElementInfo element(BlockForm form, int devType, int num1, int num2, int num3) const = 0;
    // Tree level of node id; 0 when id is not a node.
    virtual int level(int id) const = 0;
    // PindarKk, PindarNn of the block-line input at channel num1, block num2, input num3 of the
    // first (type 3) or second (type 33) block-line table.
    virtual std::optional<std::pair<int, int>> alarmTransferKeys(int devType, int num1, int num2, int num3) const = 0;
    virtual UdpLineInfo udpLine(int line) const = 0;
};

// The lookup over the server's device tables. levelOf gives a node's tree level (-1 or any
// value for a node that does not exist is mapped to 0 by the caller's nodeCount).
class TablesLookup : public DeviceLookup {
public:
    TablesLookup(const kavox::tables::DeviceTables& tables, std::function<int(int)> levelOf, std::function<int()> nodeCount)
        : t_(tables), levelOf_(std::move(levelOf)), nodeCount_(std::move(nodeCount)) {}
    ElementInfo element(BlockForm form, int devType, int num1, int num2, int num3) const override;
    int level(int id) const override;
    std::optional<std::pair<int, int>> alarmTransferKeys(int devType, int num1, int num2, int num3) const override;
    UdpLineInfo udpLine(int line) const override;

private:
    ElementInfo udpElement(int devType, int num1, int num2, int num3) const;
    const kavox::tables::DeviceTables& t_;
    std::function<int(int)> levelOf_;
    std::function<int()> nodeCount_;
};

}  // namespace kavox::journal
