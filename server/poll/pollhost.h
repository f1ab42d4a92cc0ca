// What the line poll asks of the rest of the server, as narrow interfaces: the journal (events),
// the operator console (tree pictures) and the diagnostics views. The window implements them; the
// defaults of the console and the diagnostics views do nothing, so tests and the parts of the
// server not built yet override only what they watch.
#pragma once

#include "server/journal/recorder.h"
#include "server/serial/frames.h"

#include <array>
#include <string>

namespace kavox::poll {

using kavox::journal::EventArgs;

// Journal events of the poll. AddEvent queues the event's device block for the next keep-alive
// push; AddEventPush sends it to the subscribed clients at once.
class PollEvents {
public:
    virtual ~PollEvents() = default;
    virtual void AddEvent(const EventArgs& a) = 0;
    virtual void AddEventPush(const EventArgs& a) = 0;
    // The batched form of one engine pass (Pemo-IP blocks, processing units): each event is
    // recorded everywhere but in MySQL and gives its VALUES tuple (empty while MySQL writing is
    // off); the pass ends with one insert of all its tuples.
    virtual std::string AddEventValues(const EventArgs& a) { AddEvent(a); return {}; }
    // The integration device block alone (no journal row).
    virtual void QueueEventXml(const EventArgs& a) {}
    // End of a pass that produced tuples: the shift table flushed and its counters shown, then
    // one multi-row insert of the tuples (when MySQL writing is on).
    virtual void InsertPass(const std::string& tuples) {}
};

// The server's recorder as the poll's journal.
class RecorderEvents : public PollEvents {
public:
    explicit RecorderEvents(kavox::journal::Recorder& recorder) : recorder_(recorder) {}
    void AddEvent(const EventArgs& a) override { recorder_.AddEvent(a); }
    void AddEventPush(const EventArgs& a) override { recorder_.AddEventPush(a); }
    std::string AddEventValues(const EventArgs& a) override { return recorder_.AddEventValues(a); }
    void QueueEventXml(const EventArgs& a) override { recorder_.QueueEventXml(a); }
    void InsertPass(const std::string& tuples) override {
        recorder_.finishPass(tuples);
    }

private:
    kavox::journal::Recorder& recorder_;
};

// The object tree of the console: the poll changes the picture (image and selected image) of a
// node; the tree model already holds the new picture when this is called.
class PollConsole {
public:
    virtual ~PollConsole() = default;
    virtual void showPicture(int nodeIndex, int picture) {}
};

// The diagnostics views of the selected device. Which device they show is in the tables'
// DiagSnapshot and BodDiagSnapshot (address, line counted from 1); the rest is asked here.
class DiagnosticsView {
public:
    virtual ~DiagnosticsView() = default;
    virtual bool gridPanelVisible() const { return false; }   // the diagnostics grid panel
    virtual bool imagePanelVisible() const { return false; }  // the sensor image panel
    // 1 while the view shows an object of type 2, 21 or 10, else 0.
    virtual int diagFirstShow() const { return 0; }
    // Type, line (from 1) and address (Num1) of the object the grid panel is open on; 0 when none.
    virtual int gridObjectType() const { return 0; }
    virtual int gridObjectLine() const { return 0; }
    virtual int gridObjectAddress() const { return 0; }

    // The fillers (levels in volts).
    virtual void ShowDiagGrid(int kind, int link, int status, double level, int, int, int byte1, int byte2) {}
    virtual void ShowDeviceDiag(int kind, int state, int status, double level1, double level2, int setting1,
                                int setting2) {}
    virtual void ShowPeltaDiag(int kind, int state, int status, double zone1, double zone2, double zone3, int codes1,
                               int codes2, int outputs) {}
    virtual void ShowPemoDiag(const kavox::serial::TKavoReply& reply) {}
    virtual void ShowBodDiag(int type, int section) {}
    // Concentrators and Hodan units (the image panel): the three state bytes of the reply.
    virtual void ShowConcentratorDiag(int kind, int byte5, int byte6, int byte7) {}
    virtual void ShowHodanDiag(int kind, int byte5, int byte6, int byte7) {}
    // Brisa/Tavel units (the grid panel): the whole extended reply with the unit's twelve setting
    // words, and the counters, for the sensitive element num2 selected in the tree.
    virtual void ShowCableDiag(const kavox::serial::TKavoReply& reply, const std::array<int, 12>& settingWords,
                               int num2) {}
    virtual void ShowDiagCounters(int num2) {}
    // A processing unit's parameter table (device index = address - 1), and the parameters of
    // one detection unit: true when this reply carried that unit's parameters and they are shown.
    virtual void ShowParamTable(int line, int device, const kavox::serial::TKavoReply& reply) {}
    virtual bool ShowParamValues(int type, int num2, int num3, const kavox::serial::TKavoReply& reply, int num1,
                                 int unitAddress) { return false; }
};

}  // namespace kavox::poll
