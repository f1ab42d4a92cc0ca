// The main-thread half of a UDP poll step (SyncStates): the Pemo-IP block's eight inputs and four
// outputs compared with their previous values, tree pictures, events, the alarm sound, the
// reactions of an input alarm, the remote test, the Tordal pair commands, commands the block
// never acknowledged, the command progress gauge and the diagnostics panel of the selected block.
// Devices of other kinds are left alone.
//
// Runs on the main thread while the line's poll thread waits in its call. It holds the line's
// lock while it reads and writes the records and calls the host's events, reactions and
// diagnostics only after releasing it (a reaction may switch an output of the same line).
#pragma once

#include "server/journal/recorder.h"
#include "server/tables/kavo2sys.h"

#include <optional>
#include <string>
#include <vector>

namespace kavox::udp {

// The window's side of the step.
class UdpStatesHost {
public:
    virtual ~UdpStatesHost() = default;

    // An event of a unit of a UDP line (AddUdpEvent of that line): code, device type 11 input or
    // 12 output, num1 the block's index, num2 the unit's index, num3 the line, the unit's name and
    // its pop-up flag. The host adds the logged-in operator.
    virtual void recordUdpEvent(const journal::EventArgs& a, int line) = 0;
    // Sets a node's image and selected image where they differ from the picture.
    virtual void setIcon(int nodeIndex, int icon) = 0;
    virtual void setSoundLevel(int level) = 0;
    // UdpAlarmReactions: the reactions of the children of input `input`'s node.
    virtual void alarmReactions(int line, int device, int input) = 0;
    // Nodes of every output object (type 12, Num1 255, Num2 output + 1) on this UDP address.
    virtual std::vector<int> outputNodes(const std::string& host, int output) = 0;

    struct Selection {
        int nodeIndex = 0;
        int type = 0;
        std::string udpAddress;
        int udpPort = 0;
    };
    // The selected object of the tree; nothing when none is selected.
    virtual std::optional<Selection> selection() = 0;
    // The UDP address of line L (UdpAddressList).
    virtual std::string lineAddress(int line) = 0;

    // The command progress gauge; a window without one shows nothing.
    virtual int gaugeMaximum() { return 100; }
    virtual void showGauge(const std::string& caption, int progress) {}
    virtual void setGaugeProgress(int progress) {}
    virtual void hideGauge() {}

    // The diagnostics panel; a window without one never shows it.
    virtual bool diagnosticsShown() { return false; }
    virtual void hideDiagnostics() {}
    virtual void showKavo2Diag(int kind, int line, int device) {}
};

inline constexpr double kRemoteTestDays = 10.0 / 86400.0;
inline constexpr double kTordalDays = 60.0 / 86400.0;

// One step of device `device` of UDP line `line`, at the poll step's time `now`.
void SyncStates(tables::TKavo2SysCh& rec, int line, int device, double now, UdpStatesHost& host);

}  // namespace kavox::udp
