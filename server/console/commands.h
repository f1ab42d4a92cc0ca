// The operator console's commands on the selected object, without widgets: switching on and off,
// opening and closing protection devices, panel work, control on and off, outgoing calls and the
// remote tests. Each command records its operator event and leaves a pending request in the
// device record; the poll that owns the record sends it at the device's next turn. Only the
// remote test of a processing unit talks to the device at once (through the host, which stops
// the line's poll timer around the exchange).
//
// Commands of integration clients call the same operations with remote = true: they ask nothing
// and record the remote codes (the local code + 1000).
//
// Questions go through the prompt seam (common/prompt.h); the administrator key, the command
// gauge, the tree pictures and the direct exchanges through CommandHost.
#pragma once

#include "server/console/objectconsole.h"
#include "server/poll/pollhost.h"
#include "server/serial/cserial.h"
#include "server/tables/cfgobj.h"
#include "server/tables/tables.h"

#include <array>
#include <optional>
#include <string>

namespace kavox::console {

// What the commands ask of the window and the lines.
class CommandHost {
public:
    virtual ~CommandHost() = default;
    // The administrator key prompt (fixedTexts: the panel-work texts, else the language file's);
    // true when the command may go on.
    virtual bool askAdminKey(bool fixedTexts) { return false; }
    // CGauge1 gets maximum and progress 0, GroupBox5 is shown (with caption, when not null).
    virtual void startGauge(int maximum, const char* caption) {}
    // The tree node's image and selected image.
    virtual void setNodePicture(int node, int picture) {}
    // The direct remote test of a processing unit (kind 26 or 29) at line (0-based), address
    // (1-based): the line's poll timer stopped, the drain read, up to five tries of command 0x21,
    // the timer started again; true when the unit acknowledged (reply code 0x30).
    virtual bool processingUnitDk(int line, int address, int kind) { return false; }
    // Version 1 block line: the channel-by-channel remote test of all channels (nothing when one
    // runs already).
    virtual void ulmen1AllChannelsDk() {}
    // Camera groups: the current group's "off" text to every client of the video link (when one
    // is connected), and the camera-switch request for the camera-switch timer.
    virtual void cameraGroupsOff() {}
    virtual void setUlmenCamSlots(const std::array<int, 4>& cam) {}
    // The object of a tree node (nullptr when there is none).
    virtual const kavox::tables::SCfgObj* nodeObject(int node) const { return nullptr; }
};

// The settings of this run the commands depend on, beyond those of the console's selection.
struct CommandSettings {
    std::array<int, kavox::tables::kKavoLines> KavoPortNum{};    // non-zero: the line has a port
    std::array<int, kavox::tables::kKavoLines> KavoLineQuota{};  // poll passes of a Pemo-IP barrier command
    std::array<int, kavox::tables::kUlmenChannels> UlmenMPortNum{};
    int UlmenGaugeMax = 470;  // ticks of a version 3 output command
    bool HasUlmenCamGroups = false;
    std::string OperatorFn, OperatorN1, OperatorN2;  // logged-in operator
    std::string WarningMsg = "Предупреждение";
    std::string MsgStr15 = "Убрать контроль?";
    std::string MsgStr16 = "Восстановить контроль?";
    std::string SetSobStr04 = "Канал";  // name of a channel's test event: word + " N"
    std::string SetSobStr05 = "БЛ";     // name of a version 2 block's test event
};

class ConsoleCommands {
public:
    ConsoleCommands(kavox::tables::DeviceTables& tables, kavox::poll::PollEvents& events, CommandHost& host,
                    const ConsoleEnv& env, const CommandSettings& settings);

    // ---- on and off (OnOff_pdi, OnOffAll_pdi, OnOff2_pdi); now: local date-time in days ----
    void OnOff(const kavox::tables::SCfgObj& o, double now);
    void OnOffAll(const kavox::tables::SCfgObj& o, double now);
    void OnOff2(const kavox::tables::SCfgObj& o);

    // ---- close, panel work (Off_pdi, Pult_pdi, PultOff_pdi) ----
    void Close(const kavox::tables::SCfgObj& o, double now);
    void PanelWork(const kavox::tables::SCfgObj& o);
    void PanelWorkEnd(const kavox::tables::SCfgObj& o);

    // ---- control on and off of the object at tree node `node` ----
    // A local command asks first; remote: no question (but for a UDP Pemo-IP input).
    void ToggleControl(const kavox::tables::SCfgObj& o, int node, bool remote);
    // The object's control flag now; nullopt for objects without one.
    std::optional<bool> Controlled(const kavox::tables::SCfgObj& o) const;

    // ---- outgoing call (ConnectBlock_pdi) ----
    void ConnectBlock(const kavox::tables::SCfgObj& o);

    // ---- remote tests ----
    void DkSelected(const kavox::tables::SCfgObj& o, bool remote);
    void DkAllSensors(bool remote);
    // The family items under "Kavo": kind 0 sensors, 1 concentrators, 2 Fjorn, 3 Gulen, 5 Pelta.
    void DkFamily(int kind);
    void DkAllUlmenChannels(bool remote);
    void DkUlmenChannel(bool remote, int channel);

private:
    void record(int code, const kavox::tables::SCfgObj& o, int outType = 0);
    void record(int code, int type, int num1, int num2, int num3, const std::string& name, int outType = 0);
    bool portOf(const kavox::tables::SCfgObj& o) const;
    int udpLine(const kavox::tables::SCfgObj& o) const;  // -1 when the object's UDP address is not usable
    void barrier(const kavox::tables::SCfgObj& o, bool open, double now);
    void udpBarrier(const kavox::tables::SCfgObj& o, int line, bool open, double now);
    bool confirmControl(bool controlledNow);
    void toggleKavo(kavox::tables::TKavo_KoncentratorDev& d, int element, const kavox::tables::SCfgObj& o,
                    bool remote);
    bool requestDkIfIdle(kavox::tables::TKavo_KoncentratorDev& d);
    void processingUnitDk(int line, int address, int kind, const kavox::tables::SCfgObj& o, bool fromAll);

    kavox::tables::DeviceTables& t_;
    kavox::poll::PollEvents& events_;
    CommandHost& host_;
    ConsoleEnv env_;
    CommandSettings s_;
};

// The direct remote test of a processing unit (kind 26 or 29) at address (1-based) on its line's
// port, while the line's poll timer is stopped: 300 ms, a read that drains what is waiting, then
// up to five tries of command 0x21 with wake-up, each followed by a wait (200 ms for kind 26,
// 300 ms for kind 29) and a read; true at the first acknowledgement (reply code 0x30).
bool ExchangeProcessingUnitDk(kavox::serial::CSerial& port, int address, int kind);

// The tree picture of a version 1/3 block input's state code, under control or not.
int UlmenInputPicture(int state, bool controlled);

}  // namespace kavox::console
