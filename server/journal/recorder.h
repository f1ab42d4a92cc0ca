// The event recorder family: every journal event of the server goes through one of these.
//
// AddEvent fans one event out, always in this order:
//   1. a row in the local shift table (written to disk, unprocessed counters shown); a row the
//      file cannot take is held in memory by the table and written later (see "Outage" below),
//      and every later step still runs;
//   2. the alarm pop-up, when asked;
//   3. a row in the MySQL `events` table (event_num = NextEventNum), with one reconnect and
//      retry; a second failure shows "%s EVENTS!\n %s:%d\n %s:%s" once and sets MySqlUse to -1,
//      which stops MySQL writing until the next start; the local row stays in any case;
//   4. the video-link event line to every video-link client;
//   5. the integration device block into the push queue;
//   6. the alarm-transfer line, for block-line inputs.
// Steps 2..4 take their values from the stored row (texts cut to the table's fields); steps 5
// and 6 take the object's name uncut and step 6 sees the code as step 5 may have rewritten it.
//
// The variants differ only in which outputs they make: AddEventAt (dated row for 904, short
// device line), AddEventValues (returns the row's VALUES tuple for a batch insert instead of
// inserting), AddUdpEvent (events of the UDP lines: no flush, UDP device line of its own line;
// written to MySQL like all others, no video-link or alarm-transfer line), QueueEventXml (device
// block only, with its own texts) and AddEventPush (the device block goes out at once as a whole
// packet instead of being queued).
//
// Outage of the shift table: the first row the file cannot take starts an outage. Its box (our
// text naming the file and SQLite's reason) is not shown inside the recorder: the recorder runs
// inside other handlers, and a modal box there would run a nested event loop under them, so the
// box waits for showWaitingBoxes(), which the window calls from an event of its own after the
// retryHeldRows() tick of its retry timer. The status hook gets a text at once and keeps getting
// it until the held rows are written; then it gets an empty text, and rows dropped from memory
// meanwhile are reported in a second box.
//
// Main thread only. Every text into SQL is escaped for the connection; the database name is a
// back-quoted identifier.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "server/journal/devicelookup.h"
#include "server/journal/eventtexts.h"
#include "server/journal/links.h"
#include "server/journal/shifttable.h"
#include "common/packet/packet.h"

namespace kavox::db {
class MySql;
struct MySqlResult;
}

namespace kavox::journal {

// The arguments every recorder takes, in this order.
struct EventArgs {
    int code = 0;
    int devType = 0;
    int num1 = 0, num2 = 0, num3 = 0;
    std::string name;              // object name (UTF-8)
    std::string opFn, opN1, opN2;  // logged-in local operator
    std::string clFn, clN1, clN2;  // remote operator (empty for local events)
    bool popup = false;
    int outType = 0;
};

// Settings and run-time members the recorders read (filled from kavox.ini at start).
struct RecorderSettings {
    int MySqlUse = 0;             // 1 write to MySQL, 0 configured off, -1 switched off after a failure
    std::string MySqlDbName;      // [MYSQL] DbName
    bool LomarMtvUse = false;     // video link on
    bool HasLomarMtvCams = false;  // the tree holds video-link cameras (type 42)
    bool HasLomarQueues = false;   // the tree holds monitor-queue objects (types 51, 52)
    bool IntegrationUse = false;  // integration server on
    bool PindarUse = false;       // alarm-transfer link on
    bool ReasonRequired = false;  // [MYSQL] P1
    bool MeasureRequired = false; // [MYSQL] P2
};

// [DB] texts of the failure message, and the caption of a simple message box.
struct DbMessageTexts {
    std::string InfoStr6 = "Ошибка записи в таблицу";
    std::string InfoStr3 = "Код ошибки";
    std::string InfoStr4 = "Cообщение";  // with a Latin C, as the language file has it
    std::string caption = "Server";
};

// "%s EVENTS!\n %s:%d\n %s:%s"
std::string mySqlFailureText(const DbMessageTexts& t, unsigned errorNumber, const std::string& errorText);

// Texts of a shift-table outage: the box at its start, the status-bar text while rows are held,
// and the box when writing resumes after rows were dropped.
std::string shiftTableFailureText(const std::string& file, const std::string& reason);
std::string shiftTableStatusText(std::size_t heldRows);
std::string shiftTableDroppedText(const std::string& file, std::size_t droppedRows);

// Where the recorders' outputs go: the window, the two servers. Implemented by the main window;
// tests record what arrives.
class RecorderOutputs {
public:
    virtual ~RecorderOutputs() = default;
    // Step 2: a notice with the row's name and text.
    virtual void showPopup(const std::string& name, const std::string& text) = 0;
    // After a flushed row: the recounted counters (nullopt: leave the labels as they are).
    virtual void showUnprocessed(const std::optional<UnprocessedCounts>& counts) {}
    // Step 4.
    virtual bool videoLinkConnected() const = 0;
    virtual void sendVideoLine(const std::string& line) = 0;
    // Step 5.
    virtual void queueDeviceBlock(const packet::Lines& block) = 0;
    virtual void pushPacket(const packet::Lines& packetLines) = 0;
};

// Pop-up placement: left edge at the main window's right edge - width - 50; each pop-up 50 px
// below the last, starting again at the main window's top + 50 when it would come within 100 px
// of the bottom. msgFormTop is updated to the new top.
struct PopupPlace {
    int left = 0, top = 0;
};
PopupPlace placePopup(int mainLeft, int mainTop, int mainWidth, int mainHeight, int popupWidth, int popupHeight,
                      int& msgFormTop);

class Recorder {
public:
    Recorder(ShiftTable& table, db::MySql* mySql, const JournalTexts& texts, RecorderSettings& settings,
             const DeviceLookup& lookup, RecorderOutputs& outputs, AlarmTransferQueue& alarmQueue);

    int NextEventNum = 0;  // event_num of the next MySQL row
    DbMessageTexts dbTexts;

    // Sets NextEventNum to the largest event_num of the events table + 1 (start-up). False when
    // the query failed (the number is then 1).
    bool initNextEventNum();

    void AddEvent(const EventArgs& a);
    void AddEventAt(const EventArgs& a, double time);
    std::string AddEventValues(const EventArgs& a);
    // udpLine: the UDP line the event belongs to (its device block names that line).
    std::string AddUdpEvent(const EventArgs& a, int udpLine);
    void QueueEventXml(const EventArgs& a);
    void AddEventPush(const EventArgs& a);

    // One query on the server's connection with the recorders' failure rule: a new connection
    // and the query once more; a second failure turns MySQL off and tells the operator. True
    // with the result in out when it succeeded.
    bool queryWithRetry(const std::string& sql, db::MySqlResult& out);

    // Flushes rows stored without flush and recounts (the end of a poll pass).
    void flushAndCount();
    // The end of a poll pass: one insert of the AddEventValues tuples joined by the caller (the
    // last comma may stay) sent, the shift table flushed and recounted while the MySQL server
    // stores the rows, then the answer read, with the same reconnect, retry and message as a
    // single event.
    void finishPass(std::string tuples);

    // The timer tick of an outage: one attempt at the held rows.
    void retryHeldRows();
    // Shows the outage's boxes that wait, one after the other; returns at once while one is
    // open. The window calls it from its own event (not from the retry tick, so that the ticks
    // go on while the box is open).
    void showWaitingBoxes();
    bool boxesWaiting() const { return !waitingBoxes_.empty(); }
    // Rows are held or a box waits: retryHeldRows() has work to do.
    bool needsRetry() const { return table_.holding() || !waitingBoxes_.empty(); }
    // The status-bar text of the shift table, given at every change of an outage (empty: nothing
    // to show). Set by the window, which starts its retry timer from here.
    std::function<void(const std::string&)> shiftTableStatus;

private:
    enum class Mode { Queue, Push };
    std::string valuesTuple(const ShiftRow& row, const std::string& text) const;
    // The statement that stores one row in MySQL; empty while MySQL is not used.
    std::string insertSql(const ShiftRow& row, const std::string& text) const;
    // The batch insert of tuples; empty while MySQL is off or nothing is left to insert.
    std::string valuesInsertSql(std::string tuples) const;
    // After a first attempt at sql: true when it succeeded, else a new connection and sql once
    // more; a second failure turns MySQL off and tells the operator.
    bool retryFailed(const std::string& sql, bool firstOk);
    bool retryFailed(bool firstOk, const std::function<bool()>& again);
    void sendVideoLine(const ShiftRow& row);
    // Builds the device block (step 5) and returns the code as rewritten.
    int deviceBlock(BlockForm form, const EventArgs& a, const std::string& rowText, double dt, int udpLine,
                    Mode mode);
    void queueAlarmLine(const EventArgs& a, int code, double dt);
    // The event's row, stored (in MySQL too when toMySql), and its text, shown in a pop-up when
    // the event asks for one.
    struct StoredEvent {
        ShiftRow row;
        std::string text;
    };
    StoredEvent storeAndShow(const EventArgs& a, double dt, bool flush, bool toMySql);
    // The event's row as the shift table stores it (texts cut), and its text.
    StoredEvent rowOf(const EventArgs& a, double dt) const;
    // Appends a row to the shift table (Cnt set); false when the table is not open.
    bool appendRow(ShiftRow& row, bool flush);
    // Appends the rows of the pass so far (in the pass's transaction), before any later row.
    void writePassRows();
    // An event recorded everywhere: stored and flushed, in the shift table, on the video link,
    // as a device block of form sent as mode, and as an alarm line.
    void record(const EventArgs& a, double dt, BlockForm form, Mode mode);
    std::string eventsTable() const;
    // After every write of the shift table: start or end of an outage, status text, boxes queued.
    void noteShiftTableState();

    // Rows of the running poll pass: appended once the pass's insert is on its way to the MySQL
    // server (or before any other row), so the shift table is written while the server works.
    std::vector<ShiftRow> passRows_;
    bool outage_ = false;                  // rows are held since the last successful write
    std::size_t shownHeld_ = 0;            // held rows the status text names
    std::vector<std::string> waitingBoxes_;  // shown by showWaitingBoxes()
    bool boxOpen_ = false;  // a box of showWaitingBoxes() is open

    ShiftTable& table_;
    db::MySql* mySql_;
    const JournalTexts& texts_;
    RecorderSettings& settings_;
    const DeviceLookup& lookup_;
    RecorderOutputs& out_;
    AlarmTransferQueue& alarmQueue_;
};

}  // namespace kavox::journal
