/*
 * Sends statements through JournalDb::run, which may call the function it is given twice, so each
 * one passed here has to start from scratch on every call. Loads stream into a WorkTable::Fill and
 * reach the table only by a commit after the whole result came. The comment functions instead work
 * row by row, changing the working table first and then sending one UPDATE for each event number.
 */
#include "journal/logic/journaldb.h"

#include "common/prompt.h"

namespace kavox::wardlog {

std::string ConnectFailureText(const ViewerTexts& t, unsigned number, const std::string& text) {
    return t["InfoStr2"] + " " + t["InfoStr3"] + ": " + std::to_string(number) + ". " + t["InfoStr4"] + ": " + text;
}

std::string DatabaseFailureText(const ViewerTexts& t, unsigned number, const std::string& text) {
    return t["InfoStr6"] + " EVENTS!\n " + t["InfoStr3"] + ":" + std::to_string(number) + "\n " + t["InfoStr4"] +
           ":" + text;
}

db::MySqlParams ConnectionParams(const ViewerSettings& s) {
    db::MySqlParams p;
    p.host = s.MySqlHost;
    // A port of zero or below becomes 0; a plain cast would turn -1 into 4294967295.
    p.port = static_cast<unsigned>(s.MySqlPort > 0 ? s.MySqlPort : 0);
    p.user = s.MySqlLogin;
    p.password = s.MySqlPassword;
    p.database = s.MySqlDbName;
    return p;
}

bool JournalDb::connectDb(const db::MySqlParams& params) {
    const unsigned err = conn_.connect(params);
    if (err == 0 || err == db::kMySqlAlreadyConnected) {
        ShowPrompt(t_["InfoStr1"], "", PromptIcon::None);
        return true;
    }
    ShowPrompt(ConnectFailureText(t_, err, conn_.errorText()), "", PromptIcon::None);
    return false;
}

// Any failure of the first attempt leads to the reconnect, not just a lost connection, and its
// error is not shown. The box carries the error of the reconnect or of the second attempt,
// whichever ended the run.
bool JournalDb::run(const std::function<bool(db::MySql&)>& attempt) {
    if (attempt(conn_)) return true;
    const unsigned err = conn_.reconnect();
    if (err != 0 && err != db::kMySqlAlreadyConnected) {
        ShowPrompt(DatabaseFailureText(t_, err, conn_.errorText()), "", PromptIcon::None);
        return false;
    }
    if (attempt(conn_)) return true;
    ShowPrompt(DatabaseFailureText(t_, conn_.errorNumber(), conn_.errorText()), "", PromptIcon::None);
    return false;
}

namespace {

// Streams sql into a fresh fill of the table; commits when rows came or keepWhenEmpty is false.
bool streamInto(db::MySql& c, WorkTable& table, const std::string& sql, bool keepWhenEmpty, int64_t& rows,
                const Progress& progress) {
    // Made anew for each attempt, so the row count restarts from 0 when the statement is repeated.
    WorkTable::Fill fill(table);
    const bool ok = c.stream(sql, [&](const db::MySqlRowView& row) {
        fill.append(row);
        // An empty Progress is skipped because calling it would throw. A result of 5000 rows
        // reports twice, at 2048 and 4096.
        if (progress && fill.rows() % kProgressRows == 0) progress(fill.rows());
        return true;
    });
    rows = fill.rows();
    // With no rows, a journal query commits an empty table, while a shift load skips the commit
    // and leaves the earlier rows.
    if (ok && !(keepWhenEmpty && rows == 0)) fill.commit();
    return ok;
}

}  // namespace

QueryOutcome SelectEventsInto(JournalDb& db, WorkTable& table, const std::string& sql, const Progress& progress) {
    QueryOutcome out;
    table.clear();
    out.succeeded = db.run([&](db::MySql& c) { return streamInto(c, table, sql, false, out.rows, progress); });
    if (!out.succeeded) {
        // A failed stream may have counted rows before it broke off.
        out.rows = 0;
        table.clear();
    }
    return out;
}

void ShowNoDataBox(const ViewerTexts& t) {
    ShowPrompt(kNoDataText, t["WarningMsg"], PromptIcon::Information);
}

QueryOutcome LoadShift(JournalDb& db, WorkTable& table, const std::string& eventsTable, int64_t n,
                       const Progress& progress) {
    QueryOutcome out;
    std::optional<int64_t> next;
    const bool found = db.run([&](db::MySql& c) {
        // A first attempt may have set next before failing; the repeat must not inherit it.
        next.reset();
        return c.stream(NextShiftSql(eventsTable, n), [&](const db::MySqlRowView& row) {
            next = RowFromEvents(row).Ecnt;
            // One row is enough, so the stream is stopped here.
            return false;
        });
    });
    // True means the statement ran, not that a later shift exists: without one, next is still
    // empty and is passed on that way.
    if (!found) return out;
    const std::string sql = ShiftRowsSql(eventsTable, n, next);
    out.succeeded = db.run([&](db::MySql& c) { return streamInto(c, table, sql, true, out.rows, progress); });
    return out;
}

int ApplyComment(JournalDb& db, WorkTable& table, const std::string& eventsTable, CommentColumn column,
                 const std::string& text, const std::vector<int64_t>& selected) {
    int changed = 0;
    if (table.rowCount() == 0) return 0;
    for (int64_t ecnt : selected) {
        auto row = table.rowByEcnt(ecnt);
        if (!row) continue;
        // The UPDATE below sends this field, not text. If the row holds A and the text is B, the
        // table keeps A, changed does not grow, and A is sent for the stored column.
        std::string& field = column == CommentColumn::Reason ? row->Comment : row->Comment2;
        if (field.empty()) {
            field = text;
            table.setComment(ecnt, column, text);
            ++changed;
        }
        db.execute(CommentUpdateSql(db.conn(), eventsTable, column, field, ecnt, true));
    }
    return changed;
}

int ApplyCommentToJournal(JournalDb& db, const std::string& eventsTable, CommentColumn column, const std::string& text,
                          const std::vector<int64_t>& selected) {
    int done = 0;
    // There are no local rows to consult here, so every selected number gets the text itself.
    for (int64_t ecnt : selected)
        if (db.execute(CommentUpdateSql(db.conn(), eventsTable, column, text, ecnt, true))) ++done;
    return done;
}

void ClearComment(JournalDb& db, WorkTable& table, const std::string& eventsTable, CommentColumn column,
                  const std::vector<int64_t>& selected) {
    if (table.rowCount() == 0) return;
    for (int64_t ecnt : selected) {
        // Numbers not in the working table are skipped in the journal too.
        if (!table.rowByEcnt(ecnt)) continue;
        table.setComment(ecnt, column, "");
        // The last argument is false, unlike when applying a comment, so a filled column is
        // overwritten as well.
        db.execute(CommentUpdateSql(db.conn(), eventsTable, column, "", ecnt, false));
    }
}

}  // namespace kavox::wardlog
