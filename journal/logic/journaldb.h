// The viewer's one MySQL connection and what it does with it, without widgets: ConnectDb with
// its boxes, the statement runner (one reconnect and one repeat, then the database error box),
// the journal query and the shift load streamed into the working table, and the comments written
// to the `events` table. Boxes go through the prompt seam.
#pragma once

#include "common/db/mysqlconn.h"
#include "journal/logic/journalquery.h"
#include "journal/logic/viewertables.h"
#include "journal/logic/viewertexts.h"
#include "journal/logic/worktable.h"

#include <functional>
#include <string>
#include <vector>

namespace kavox::wardlog {

// "%s %s: %d. %s: %s" with InfoStr2, InfoStr3, the number, InfoStr4 and the text.
std::string ConnectFailureText(const ViewerTexts& t, unsigned number, const std::string& text);
// "%s EVENTS!\n %s:%d\n %s:%s" with InfoStr6, InfoStr3, the number, InfoStr4 and the text.
std::string DatabaseFailureText(const ViewerTexts& t, unsigned number, const std::string& text);

db::MySqlParams ConnectionParams(const ViewerSettings& s);

class JournalDb {
public:
    explicit JournalDb(const ViewerTexts& texts) : t_(texts) {}

    // ConnectDb: connects with params; 0 and 2058 count as connected and show InfoStr1, any
    // other error shows the connect failure. True when connected.
    bool connectDb(const db::MySqlParams& params);
    void close() { conn_.close(); }
    db::MySql& conn() { return conn_; }

    // The statement runner: attempt(conn) sends the statement; when it fails, the connection is
    // remade (no boxes) and attempt runs once more. A failed reconnect or a second failure shows
    // the database error box with that error. True when the first or the repeated attempt
    // succeeded.
    bool run(const std::function<bool(db::MySql&)>& attempt);
    bool execute(const std::string& sql) {
        return run([&](db::MySql& c) { return c.execute(sql); });
    }

private:
    const ViewerTexts& t_;
    db::MySql conn_;
};

// Called every kProgressRows rows while a result streams in (the window repaints its wait
// window there).
using Progress = std::function<void(int64_t rowsSoFar)>;
inline constexpr int64_t kProgressRows = 2048;

struct QueryOutcome {
    bool succeeded = false;
    int64_t rows = 0;
};

// SelectEvents without its windows: empties the working table and streams the query's rows into
// it in one transaction (a repeated attempt starts the table anew). A failed query leaves the
// table empty. A successful query without rows wants the no-data box, which the caller shows once
// its wait window is closed.
QueryOutcome SelectEventsInto(JournalDb& db, WorkTable& table, const std::string& sql,
                              const Progress& progress = {});
void ShowNoDataBox(const ViewerTexts& t);

// The second step of a double click on a new-shift row n: finds the next shift and loads the
// rows of this shift into the working table; when the shift has no rows, or a statement fails
// (its box shown), the table keeps what it showed. The statement runner is used for both.
QueryOutcome LoadShift(JournalDb& db, WorkTable& table, const std::string& eventsTable, int64_t n,
                       const Progress& progress = {});

// Applies a comment to the selected rows (by event number, in the selection's order): a row
// whose field is empty gets the text in the working table, and the stored column of its `events`
// row is set to the row's field where it is still empty. A failing statement shows its box and
// the next row follows. Returns the rows whose local field changed.
int ApplyComment(JournalDb& db, WorkTable& table, const std::string& eventsTable, CommentColumn column,
                 const std::string& text, const std::vector<int64_t>& selected);
// The same for the journal alone (the working table lost its rows): the stored column of each
// selected row gets the text where it is still empty. A failing statement shows its box and the
// next row follows. Returns the statements that succeeded.
int ApplyCommentToJournal(JournalDb& db, const std::string& eventsTable, CommentColumn column, const std::string& text,
                          const std::vector<int64_t>& selected);
// Clears the field of the selected rows, locally and in `events`, whatever it held.
void ClearComment(JournalDb& db, WorkTable& table, const std::string& eventsTable, CommentColumn column,
                  const std::vector<int64_t>& selected);

}  // namespace kavox::wardlog
