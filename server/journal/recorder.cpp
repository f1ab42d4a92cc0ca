/*
 * Takes one event and carries it to each place that needs it: the local shift table, the MySQL
 * events table, the popup, the video link, the integration packet and the alarm-transfer queue.
 * The public Add methods differ in the time, the packet form and whether the row is written at
 * once or at the end of a pass. NextEventNum, settings_.MySqlUse and passRows_ are shared by these
 * paths. A pass calls AddEventValues for each event and then finishPass with the joined tuples.
 * Message boxes run the event loop, so much of the order here keeps them away from half-finished
 * work.
 */
#include "server/journal/recorder.h"

#include <climits>
#include <cstdio>
#include <exception>

#include "common/clock.h"
#include "common/datetime.h"
#include "common/db/mysqlconn.h"
#include "common/eventcodes.h"
#include "common/objecttypes.h"
#include "common/prompt.h"

namespace kavox::journal {

namespace {

// The 18 names must stay in the order in which valuesTuple writes its values, since the tuple
// carries no names of its own.
constexpr char kColumns[] =
    " (event_num, event_dt, event_code, event_name, dev_type, dev_num1, dev_num2, dev_num3, dev_name, comment1,"
    " comment2, local_operator_fn, local_operator_n1, local_operator_n2, client_operator_fn, client_operator_n1,"
    " client_operator_n2, out_dev_type) VALUES ";

// Type-3 call rule: S and O are the call input's state and its paired output's state.
int callRuleType3(int code, int s, int o) {
    // An input in state 1 gives 143 only with its output in state 1; with any other output state
    // the code stays as it came. In state 20 the code is replaced either way.
    if (s == 1 && o == 1) return 143;
    if (s == 20) return o == 1 ? 144 : 145;
    return code;
}
// Differs from the type-3 rule in state 1: here the code is always replaced, by 143 when the
// output is 2 and otherwise by 146.
int callRuleType33(int code, int s, int o) {
    if (s == 1) return o == 2 ? 143 : 146;
    if (s == 20) return o == 1 ? 144 : 145;
    return code;
}

}  // namespace

std::string mySqlFailureText(const DbMessageTexts& t, unsigned errorNumber, const std::string& errorText) {
    return t.InfoStr6 + " EVENTS!\n " + t.InfoStr3 + ":" + std::to_string(errorNumber) + "\n " + t.InfoStr4 + ":" +
           errorText;
}

std::string shiftTableFailureText(const std::string& file, const std::string& reason) {
    return "Не удаётся записать событие в локальный журнал смены\n" + file + "\nПричина: " + reason +
           "\nСобытия сохраняются в памяти (не более " + std::to_string(HeldRows::kMaxRows) +
           ") и будут записаны, как только запись станет возможной.";
}

std::string shiftTableStatusText(std::size_t heldRows) {
    return "Журнал смены не записывается, событий в памяти: " + std::to_string(heldRows);
}

std::string shiftTableDroppedText(const std::string& file, std::size_t droppedRows) {
    return "Запись в локальный журнал смены возобновлена\n" + file +
           "\nНе записано событий, вытесненных из памяти: " + std::to_string(droppedRows);
}

// Steps each popup 50 below the last one and starts again at the top when the next would come too
// low. msgFormTop carries the last position between calls. With a main window at 0 of height 1000
// and popups of 200, the tops run 50, 100 and so on to 700; then 200 + 700 is no longer below 900
// and the next is at 50 again.
PopupPlace placePopup(int mainLeft, int mainTop, int mainWidth, int mainHeight, int popupWidth, int popupHeight,
                      int& msgFormTop) {
    PopupPlace p;
    p.left = mainLeft + mainWidth - popupWidth - 50;
    if (popupHeight + msgFormTop < mainTop + mainHeight - 100) {
        p.top = msgFormTop + 50;
    } else {
        msgFormTop = mainTop + 50;
        p.top = msgFormTop;
    }
    msgFormTop = p.top;
    return p;
}

Recorder::Recorder(ShiftTable& table, db::MySql* mySql, const JournalTexts& texts, RecorderSettings& settings,
                   const DeviceLookup& lookup, RecorderOutputs& outputs, AlarmTransferQueue& alarmQueue)
    : table_(table),
      mySql_(mySql),
      texts_(texts),
      settings_(settings),
      lookup_(lookup),
      out_(outputs),
      alarmQueue_(alarmQueue) {}

// When the name cannot be quoted, the bare table name is used, which MySQL looks up in the
// connection's current database.
std::string Recorder::eventsTable() const {
    const auto db = db::QuoteIdentifier(settings_.MySqlDbName);
    return (db ? *db + "." : std::string()) + "events";
}

// Continues the numbering after the largest number stored. The counter is set to 1 first, so it
// has a usable value even when false is returned.
bool Recorder::initNextEventNum() {
    NextEventNum = 1;
    if (!mySql_) return false;
    db::MySqlResult r;
    if (!mySql_->query("SELECT MAX(event_num) FROM " + eventsTable(), r)) return false;
    // MAX over an empty table yields one row holding NULL, which is a success and leaves the
    // number at 1.
    if (r.rows.empty() || r.rows[0].empty() || !r.rows[0][0]) return true;  // empty table
    long long largest = 0;
    try {
        largest = std::stoll(*r.rows[0][0]);
    } catch (const std::exception&) {
        return false;
    }
    // INT_MAX itself is refused because the next number would not fit an int.
    if (largest < 0 || largest >= INT_MAX) return false;
    NextEventNum = static_cast<int>(largest) + 1;
    return true;
}

// Compares the table's state with what was last reported, so an outage gives one box at its start,
// a status text at each change of the held count, and a box at its end only if rows were dropped.
// Boxes are queued here and opened by showWaitingBoxes, because this runs in the middle of
// recording.
void Recorder::noteShiftTableState() {
    if (table_.holding()) {
        if (!outage_) {
            outage_ = true;
            std::fprintf(stderr, "wardcore: events held in memory, %s cannot be written: %s\n", table_.path().c_str(),
                         table_.writeError().c_str());
            waitingBoxes_.push_back(shiftTableFailureText(table_.path(), table_.writeError()));
        }
        if (shownHeld_ != table_.held().size()) {
            shownHeld_ = table_.held().size();
            if (shiftTableStatus) shiftTableStatus(shiftTableStatusText(shownHeld_));
        }
        return;
    }
    if (!outage_) return;
    outage_ = false;
    // Reset so that the next outage reports its count even if it equals the last one shown.
    shownHeld_ = 0;
    if (shiftTableStatus) shiftTableStatus(std::string());
    const std::size_t dropped = table_.takeDropped();
    std::fprintf(stderr, "wardcore: held events written to %s; %zu dropped\n", table_.path().c_str(), dropped);
    if (dropped > 0) waitingBoxes_.push_back(shiftTableDroppedText(table_.path(), dropped));
}

// The counters are refreshed only when this call got the last held row written. The state is noted
// in any case, as an earlier write may already have ended the holding.
void Recorder::retryHeldRows() {
    if (table_.holding()) {
        table_.writeHeld();
        if (!table_.holding())
            out_.showUnprocessed(table_.countUnprocessed(settings_.ReasonRequired, settings_.MeasureRequired));
    }
    noteShiftTableState();
}

void Recorder::showWaitingBoxes() {
    // A box runs the event loop, so this may be called again while one is open: the next box
    // waits until this one is closed.
    if (boxOpen_) return;
    boxOpen_ = true;
    // Clears the flag on leaving the function, also by an exception; otherwise no later box would
    // open.
    struct Close {
        bool& open;
        ~Close() { open = false; }
    } close{boxOpen_};
    while (!waitingBoxes_.empty()) {
        // The text is copied and its entry removed before the box opens: events recorded while it
        // is open can add to the vector and would invalidate a reference into it.
        const std::string text = waitingBoxes_.front();
        waitingBoxes_.erase(waitingBoxes_.begin());
        ShowPrompt(text, dbTexts.caption, PromptIcon::Warning, kButtonsOk);
    }
}

// Uses NextEventNum without advancing it; the caller does that. mySql_ must not be null, as it
// does the quoting. The two comment columns start empty.
std::string Recorder::valuesTuple(const ShiftRow& row, const std::string& text) const {
    const auto q = [&](const std::string& s) { return mySql_->quote(s); };
    std::string v = "(";
    v += std::to_string(NextEventNum) + ", " + q(FormatDateTime(row.Dt)) + ", " + std::to_string(row.Type) + ", " +
         q(text) + ", ";
    v += std::to_string(row.Dtype) + ", " + std::to_string(row.Dnum1) + ", " + std::to_string(row.Dnum2) + ", " +
         std::to_string(row.Dnum3) + ", ";
    v += q(row.Name) + ", " + q("") + ", " + q("") + ", ";
    v += q(row.OpFn) + ", " + q(row.OpN1) + ", " + q(row.OpN2) + ", ";
    v += q(row.ClFn) + ", " + q(row.ClN1) + ", " + q(row.ClN2) + ", ";
    v += std::to_string(row.OutType) + ")";
    return v;
}

// An empty result means there is nothing to send, and callers test for just that.
std::string Recorder::insertSql(const ShiftRow& row, const std::string& text) const {
    if (settings_.MySqlUse <= 0 || !mySql_) return {};
    return valuesInsertSql(valuesTuple(row, text));
}

bool Recorder::retryFailed(const std::string& sql, bool firstOk) {
    return retryFailed(firstOk, [this, &sql] { return mySql_->execute(sql); });
}

// The query writes to the same out on both attempts, so the caller sees the result of the last
// one.
bool Recorder::queryWithRetry(const std::string& sql, db::MySqlResult& out) {
    if (!mySql_) return false;
    const auto run = [this, &sql, &out] { return mySql_->query(sql, out); };
    return retryFailed(run(), run);
}

bool Recorder::retryFailed(bool firstOk, const std::function<bool()>& again) {
    if (firstOk) return true;
    // Failed once: a new connection, then the same statement once more. 2058 after the connect
    // counts as connected.
    const unsigned e = mySql_->reconnect();
    if ((e == 0 || e == db::kMySqlAlreadyConnected) && again()) return true;
    // Number and text are read before the box opens, since events handled meanwhile may use the
    // connection.
    const unsigned number = mySql_->errorNumber();
    const std::string text = mySql_->errorText();
    // Switched off before the box, not after it: insertSql and valuesInsertSql need a value above
    // 0, so events recorded while the box is open skip MySQL instead of failing in turn.
    settings_.MySqlUse = -1;
    ShowPrompt(mySqlFailureText(dbTexts, number, text), dbTexts.caption, PromptIcon::None, kButtonsOk);
    return false;
}

// Accepts the joined results of AddEventValues, each of which ends in a comma, and strips the last
// one: "(1, ...),(2, ...)," becomes a valid list. A single tuple passes unchanged. MySQL may have
// been switched off since the tuples were built, hence the renewed test.
std::string Recorder::valuesInsertSql(std::string tuples) const {
    if (settings_.MySqlUse <= 0 || !mySql_) return {};
    while (!tuples.empty() && (tuples.back() == ',' || tuples.back() == ' ')) tuples.pop_back();
    if (tuples.empty()) return {};
    return "INSERT INTO " + eventsTable() + kColumns + tuples;
}

void Recorder::finishPass(std::string tuples) {
    // As with a single event: nothing between the send and the answer runs the event loop. The
    // pass's shift-table rows are written and committed while the server stores the batch.
    const std::string sql = valuesInsertSql(std::move(tuples));
    const bool sent = !sql.empty() && mySql_->send(sql);
    flushAndCount();
    // If the send failed, finish() is not called and the whole batch is executed again after a
    // reconnect. The numbers in it were used up in AddEventValues and are not taken back on
    // failure.
    if (!sql.empty()) retryFailed(sql, sent && mySql_->finish());
}

// Waiting pass rows go in first so that the flush covers them and the count includes them.
void Recorder::flushAndCount() {
    writePassRows();
    table_.flush();
    noteShiftTableState();
    out_.showUnprocessed(table_.countUnprocessed(settings_.ReasonRequired, settings_.MeasureRequired));
}

// Plain event lines go out only when neither cameras nor queues are configured for the link.
void Recorder::sendVideoLine(const ShiftRow& row) {
    if (!settings_.LomarMtvUse || settings_.HasLomarMtvCams || settings_.HasLomarQueues) return;
    if (!out_.videoLinkConnected()) return;
    out_.sendVideoLine(videoEventLine(row.Dt, row.Type, row.Name, row.Dtype, row.Dnum1, row.Dnum2, row.Dnum3));
}

// Builds the packet block and returns the code after any rewrite, which record hands on to the
// alarm transfer. With integration off the code comes back as it was, so no call rule applies
// then. The journal rows are not affected: they keep a.code.
int Recorder::deviceBlock(BlockForm form, const EventArgs& a, const std::string& rowText, double dt, int udpLine,
                          Mode mode) {
    if (!settings_.IntegrationUse) return a.code;
    // In the Udp form the third index is the line number, not a.num3; the other forms pass -1 as
    // udpLine and do not use it.
    const ElementInfo e = lookup_.element(form, a.devType, a.num1, a.num2,
                                          form == BlockForm::Udp ? udpLine : a.num3);
    int code = a.code;
    std::string text = form == BlockForm::Queue ? queueStateText(a.code, a.devType, a.num2, e.tordalFlag, texts_)
                                                : rowText;
    // Rewrites of the state.
    if (form == BlockForm::Event || form == BlockForm::Dated) {
        if (a.devType == ObjectType::PemoInput && e.tordalFlag) {
            if (code == 0) {
                code = 2;
                text = texts_.t(1);
            } else if (code == 10) {
                code = 17;
                text = texts_.t(5);
            }
        }
    }
    // For a Pemo-IP input that drives no barrier, a state of 1 is reported as alarm 20 once its
    // link event has been recorded.
    if (form == BlockForm::Queue && a.devType == ObjectType::PemoInput && !e.tordalFlag && e.linkEventDone && code == 1) {
        code = 20;
        text = queueStateText(20, a.devType, a.num2, false, texts_);
    }
    // Only the Event form tells the two block types apart; Values and Queue apply the type-3 rule
    // to both, and Dated and Udp leave the code alone. For a type-33 input in state 1 with output
    // 2, Event gives 143 while Values keeps the code. The text is not changed here.
    if (e.callInput && (a.devType == ObjectType::BlockInput || a.devType == ObjectType::BlockInput2)) {
        if (form == BlockForm::Event)
            code = a.devType == ObjectType::BlockInput ? callRuleType3(code, e.inputState, e.outputState)
                                  : callRuleType33(code, e.inputState, e.outputState);
        else if (form == BlockForm::Values || form == BlockForm::Queue)
            code = callRuleType3(code, e.inputState, e.outputState);
    }

    packet::DeviceHead head{e.nodeIndex, lookup_.level(e.nodeIndex), a.devType, a.num1, a.num2, a.num3, a.name};
    std::string deviceLine;
    if (form == BlockForm::Dated) {
        deviceLine = packet::deviceShort(head);
    } else if (form == BlockForm::Udp) {
        const UdpLineInfo l = lookup_.udpLine(udpLine);
        deviceLine = packet::deviceUdp(head, e.lat, e.lon, e.description, l.host, l.port);
    } else {
        deviceLine = packet::deviceLocated(head, e.lat, e.lon, e.description);
    }
    const std::string when = FormatDateTime(dt);
    // An element not under control gets the control-off line in place of its state, but the
    // rewritten code is still returned to the caller.
    std::string state = (!e.controlled && form != BlockForm::Dated) ? packet::controlOffStateLine(when)
                                                                   : packet::stateLine(code, when, text);
    packet::Lines block = packet::deviceBlock(std::move(deviceLine), std::move(state));
    if (mode == Mode::Push)
        out_.pushPacket(packet::eventsAndStatesPacket(block));
    else
        out_.queueDeviceBlock(block);
    return code;
}

// Expects the code from deviceBlock, not a.code. A call input whose code 20 became 145 finds no
// transfer code and makes no line, while an ordinary type-3 input with 20 gives 40.
void Recorder::queueAlarmLine(const EventArgs& a, int code, double dt) {
    if (!settings_.PindarUse) return;
    const auto transfer = alarmTransferCode(a.devType, code);
    if (!transfer) return;
    const auto keys = lookup_.alarmTransferKeys(a.devType, a.num1, a.num2, a.num3);
    if (!keys) return;
    alarmQueue_.push(alarmTransferLine(keys->first, keys->second, a.num1, a.num2, a.num3, dt, *transfer));
}

Recorder::StoredEvent Recorder::rowOf(const EventArgs& a, double dt) const {
    ShiftRow r;
    r.Dt = dt;
    r.Type = a.code;
    r.Name = a.name;
    r.Flag = false;
    r.Dtype = a.devType;
    r.Dnum1 = a.num1;
    r.Dnum2 = a.num2;
    r.Dnum3 = a.num3;
    r.OpFn = a.opFn;
    r.OpN1 = a.opN1;
    r.OpN2 = a.opN2;
    r.ClFn = a.clFn;
    r.ClN1 = a.clN1;
    r.ClN2 = a.clN2;
    r.OutType = a.outType;
    // The row is cut to the column widths before anything uses it, so the shift table, MySQL, the
    // popup and the video line carry the same texts.
    StoredEvent e{CutToColumns(std::move(r)), {}};
    e.text = type2Str(e.row.Type, e.row.Dtype, e.row.Dnum2, texts_);
    return e;
}

// On success the row is replaced by the one the table returns; on a SqliteError it stays usable,
// with Cnt 0, and the caller carries on with the other outputs.
bool Recorder::appendRow(ShiftRow& row, bool flush) {
    try {
        row = table_.append(row, flush);
        return true;
    } catch (const db::SqliteError& ex) {
        // The shift table is not open (a new shift that could not create its file): the event
        // still reaches MySQL, the video link, the integration clients and the alarm transfer,
        // with the texts cut as the table would have cut them.
        std::fprintf(stderr, "wardcore: event %d not stored in the shift table: %s\n", row.Type, ex.what());
        row.Cnt = 0;
        return false;
    }
}

void Recorder::writePassRows() {
    if (passRows_.empty()) return;
    bool local = false;
    // appendRow must stay on the left of the ||: the other way round, the first success would skip
    // the rows that follow.
    for (ShiftRow& row : passRows_) local = appendRow(row, false) || local;
    passRows_.clear();
    if (local) noteShiftTableState();
}

// Common part of the single-event paths: returns the stored row and its text for the outputs that
// follow. Without flush the unprocessed counters are not refreshed here; flushAndCount does that
// later.
Recorder::StoredEvent Recorder::storeAndShow(const EventArgs& a, double dt, bool flush, bool toMySql) {
    writePassRows();  // the pass's rows so far come first
    StoredEvent e = rowOf(a, dt);

    // The MySQL row is sent before the local row is written and its answer read after, so the
    // MySQL server stores it while the shift table writes its file. Nothing in between runs the
    // event loop: the connection has one statement on its way at a time.
    const std::string sql = toMySql ? insertSql(e.row, e.text) : std::string();
    const bool sent = !sql.empty() && mySql_->send(sql);
    const bool local = appendRow(e.row, flush);
    // The number advances only after MySQL has taken the row, so a failed one is used again. A
    // failure box can open here, by which time the local row has been handed over.
    if (!sql.empty() && retryFailed(sql, sent && mySql_->finish())) ++NextEventNum;
    if (local) {
        noteShiftTableState();
        if (flush) out_.showUnprocessed(table_.countUnprocessed(settings_.ReasonRequired, settings_.MeasureRequired));
    }
    if (a.popup) out_.showPopup(e.row.Name, e.text);
    return e;
}

// Each later step takes row.Dt, so the journal, the video line, the packet and the alarm line show
// the same time.
void Recorder::record(const EventArgs& a, double dt, BlockForm form, Mode mode) {
    const auto [row, text] = storeAndShow(a, dt, true, true);
    sendVideoLine(row);
    const int code = deviceBlock(form, a, text, row.Dt, -1, mode);
    queueAlarmLine(a, code, row.Dt);
}

void Recorder::AddEvent(const EventArgs& a) { record(a, GetClock().now(), BlockForm::Event, Mode::Queue); }

void Recorder::AddEventAt(const EventArgs& a, double time) {
    // The given time counts only for the abnormal-end event; for any other code it is ignored and
    // the clock is read.
    record(a, a.code == EventCode::AbnormalEnd ? time : GetClock().now(), BlockForm::Dated, Mode::Queue);
}

// Returns the event's tuple for the caller to join and pass to finishPass, or an empty string when
// MySQL is off. Packet, video and alarm lines go out at once.
std::string Recorder::AddEventValues(const EventArgs& a) {
    // The shift-table row waits for the end of the pass (finishPass) or for the next other row.
    const auto [row, text] = rowOf(a, GetClock().now());
    passRows_.push_back(row);
    if (a.popup) out_.showPopup(row.Name, text);
    std::string tuple;
    if (settings_.MySqlUse > 0 && mySql_) {
        tuple = valuesTuple(row, text) + ",";
        // Advanced at once, before anything is stored, because the next tuple of the pass needs a
        // number of its own.
        ++NextEventNum;
    }
    sendVideoLine(row);
    const int code = deviceBlock(BlockForm::Values, a, text, row.Dt, -1, Mode::Queue);
    queueAlarmLine(a, code, row.Dt);
    return tuple;
}

// The row goes to MySQL at once, so the returned tuple is empty and adds nothing to a batch. No
// video or alarm line is made.
std::string Recorder::AddUdpEvent(const EventArgs& a, int udpLine) {
    const auto [row, text] = storeAndShow(a, GetClock().now(), false, true);
    deviceBlock(BlockForm::Udp, a, text, row.Dt, udpLine, Mode::Queue);
    return {};
}

// Queues the packet block alone: no row is stored, no number is used, and the returned code is
// dropped, so no alarm line follows.
void Recorder::QueueEventXml(const EventArgs& a) {
    deviceBlock(BlockForm::Queue, a, std::string(), GetClock().now(), -1, Mode::Queue);
}

void Recorder::AddEventPush(const EventArgs& a) { record(a, GetClock().now(), BlockForm::Event, Mode::Push); }

}  // namespace kavox::journal
