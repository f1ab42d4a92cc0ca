// Reading and writing the settings of Kavo-family sensors from the settings panel: the values the
// line poll keeps in the device record (Kavo-Mirta family, Kavo-Mirta-C, Fjorn, Gulen, Pelta),
// the direct exchanges with a Brisa/Tavel unit and with the detection units of processing units
// (the line's poll timer stopped meanwhile, busy waits between the frames), and the writes the
// line poll sends at the device's next turn (Fjorn, Gulen, Pelta). Widget-free: the panel is the
// SettingsPanel model, message boxes go through the prompt seam.
#pragma once

#include "server/diag/settingspanel.h"
#include "server/journal/recorder.h"
#include "server/serial/cserial.h"
#include "server/tables/tables.h"

#include <functional>
#include <string>

namespace kavox::diag {

// The serial Kavo line resources a settings exchange uses (line index from 0).
class SettingsLine {
public:
    virtual ~SettingsLine() = default;
    virtual int portNum(int line) const = 0;     // 0: the line has no serial port
    virtual int intervalMs(int line) const = 0;  // the line's poll interval
    virtual kavox::serial::CSerial* port(int line) = 0;
    virtual void enablePoll(int line, bool on) = 0;  // the line's poll timer
};

// Reply codes of the settings exchanges.
inline constexpr int kSettingsReply = 0x34;
inline constexpr int kEventSettingsWritten = 134;

// The setting words of a device record (-1: no value yet), kept in LastStatus.
struct SettingWords {
    static int& CfgMode(tables::TKavo_KoncentratorDev& d) { return d.LastStatus[0]; }
    static int& CfgSens(tables::TKavo_KoncentratorDev& d) { return d.LastStatus[1]; }
    static int& CfgClock(tables::TKavo_KoncentratorDev& d) { return d.LastStatus[2]; }
    static int& CfgThr(tables::TKavo_KoncentratorDev& d, int i) {
        return d.LastStatus[static_cast<std::size_t>(3 + i)];
    }
    static int& CfgBeamMode(tables::TKavo_KoncentratorDev& d, int i) {
        return d.LastStatus[static_cast<std::size_t>(6 + i)];
    }
};

// The detection-unit byte P of a processing unit's settings frames from the node's Num2.
int SettingsUnitByte(int num2);

class SensorSettings {
public:
    struct Operator {
        std::string fn, n1, n2;
    };
    SensorSettings(tables::DeviceTables& tables, SettingsLine& line,
                   std::function<void(const journal::EventArgs&)> addEvent, Operator op);

    SettingsPanel Panel;  // ScrollBox2 with GroupBox2

    // "Настройка": opens the panel behind the administrator key (askKey asks for it and tells the
    // operator when none is found) or closes it. o: the selected object (nullptr: nothing happens).
    // laidOut shows the panel as laid out for the object before a detection unit's settings are
    // read, so a read error is never shown over the previous object's panel.
    void SetupItemClick(const tables::SCfgObj* o, const std::function<bool()>& askKey,
                        const std::function<void()>& laidOut = {});
    // "Прочитать" and "Записать" on the selected object.
    void BitBtn1Click(const tables::SCfgObj& o);
    void BitBtn2Click(const tables::SCfgObj& o);
    // The list of a sensing element changed: its stored filter settings shown (type 10 only).
    void ComboBox1Change(const tables::SCfgObj& o);
    // What a selection in the tree does to the panel while it is open: laid out again for the
    // object (hidden for processing units and their sections, and for the families of
    // hideTypes), and for a detection unit its settings read at once, after laidOut has shown the
    // new layout.
    void ObjectSelected(const tables::SCfgObj& o, const std::function<void()>& laidOut = {});

    void setOperator(Operator op) { op_ = std::move(op); }

private:
    tables::TKavo_KoncentratorDev* device(const tables::SCfgObj& o);
    bool linkOk(const tables::TKavo_KoncentratorDev& d, bool panelWorkToo);
    void error(const std::string& text);
    void recordWrite(const tables::SCfgObj& o);
    bool needLists(std::initializer_list<const char*> lists);
    // Up to five tries of send, a wait and a read of Num1's reply; true at the first reply with code.
    bool exchange(int line, int addr, unsigned waitMs, int code, const std::function<void()>& send,
                  kavox::serial::TKavoReply* reply = nullptr);

    void readRecord(const tables::SCfgObj& o, tables::TKavo_KoncentratorDev& d);
    void readBrisa(const tables::SCfgObj& o, tables::TKavo_KoncentratorDev& d, int line);
    void readDetectionUnit(const tables::SCfgObj& o, int line);
    void writeDirect(const tables::SCfgObj& o, tables::TKavo_KoncentratorDev& d, int line);
    void writePending(const tables::SCfgObj& o, tables::TKavo_KoncentratorDev& d);

    tables::DeviceTables& tables_;
    SettingsLine& line_;
    std::function<void(const journal::EventArgs&)> addEvent_;
    Operator op_;
};

}  // namespace kavox::diag
