/*
 * Carries out what the operator asks for in the journal view, taking its targets as arguments and
 * keeping no state of its own. A comment runs through the selected rows one at a time: the local
 * shift table is updated and committed first, then the same row is read back and used to build the
 * MySQL statement. The MySqlUse setting links the steps, since a lasting failure on one row
 * changes it and so ends the MySQL part for the rows after it. The packet, font and viewer
 * functions stand apart from this path.
 */
#include "server/journalview/journalactions.h"

#include "common/datetime.h"
#include "common/db/mysqlconn.h"
#include "server/journal/eventtexts.h"
#include "common/processlauncher.h"
#include "common/prompt.h"

#include <QString>

#include <algorithm>
#include <sys/stat.h>

namespace kavox::journalview {

namespace journal = kavox::journal;
namespace packet = kavox::packet;

const char* LocalField(CommentSide side) { return side == CommentSide::Reason ? "Comment" : "Comment2"; }
const char* MySqlColumn(CommentSide side) { return side == CommentSide::Reason ? "comment1" : "comment2"; }

// The side's column stands in both SET and WHERE, so a row that already has a comment keeps it,
// and sending the statement twice does no harm. Rows are matched by their content because Cnt is
// not part of the condition; two events with equal time, code and device numbers are both updated.
std::string CommentUpdateSql(const kavox::db::MySql& conn, const std::string& dbName, CommentSide side,
                             const std::string& comment, const journal::ShiftRow& row) {
    // Without a usable quoted name the table is left unqualified, and MySQL then takes the
    // connection's current database.
    const auto db = kavox::db::QuoteIdentifier(dbName);
    const std::string column = MySqlColumn(side);
    std::string sql = "UPDATE " + (db ? *db + "." : std::string()) + "events SET " + column + "=" +
                      conn.quote(comment) + ", client_operator_fn=" + conn.quote(kOperatorMarker);
    sql += " WHERE " + column + "='' AND event_dt=" + conn.quote(kavox::FormatDateTime(row.Dt));
    sql += " AND event_code=" + std::to_string(row.Type) + " AND dev_type=" + std::to_string(row.Dtype);
    sql += " AND dev_num1=" + std::to_string(row.Dnum1) + " AND dev_num2=" + std::to_string(row.Dnum2) +
           " AND dev_num3=" + std::to_string(row.Dnum3);
    return sql;
}

namespace {

const std::optional<std::string>& commentOf(const journal::ShiftRow& row, CommentSide side) {
    return side == CommentSide::Reason ? row.Comment : row.Comment2;
}

// The statement once; on failure a new connection and the statement once more. A second failure
// switches MySQL writing off until the next start and shows the failure text.
bool runWithRetry(CommentTargets& t, const std::string& sql) {
    if (t.mySql->execute(sql)) return true;
    const unsigned e = t.mySql->reconnect();
    // "Already connected" counts as a working connection here; after any other reconnect error the
    // statement is not sent again.
    if ((e == 0 || e == kavox::db::kMySqlAlreadyConnected) && t.mySql->execute(sql)) return true;
    const unsigned number = t.mySql->errorNumber();
    const std::string text = t.mySql->errorText();
    // The caller's loop tests this value for each row. If the second of five selected rows fails
    // here, rows three to five still get their local comment, but no further statement is sent and
    // no further box appears.
    t.settings.MySqlUse = -1;
    kavox::ShowPrompt(journal::mySqlFailureText(t.dbTexts, number, text), t.dbTexts.caption, kavox::PromptIcon::None,
                      kavox::kButtonsOk);
    return false;
}

}  // namespace

CommentOutcome AddComment(CommentSide side, const std::string& text, const std::vector<int64_t>& selectedCnt,
                          CommentTargets& t, const CommentMessages& messages) {
    CommentOutcome out;
    if (text.empty()) {
        kavox::ShowPrompt(messages.emptyText, messages.caption, kavox::PromptIcon::Error, kavox::kButtonsOk);
        return out;
    }
    out.accepted = true;
    // With the table closed the rows are skipped, yet the text is still accepted and offered to
    // the list below.
    if (t.table.isOpen()) {
        const std::string stored = journal::cutChars(text, journal::kNameChars);
        // The field name is joined into the text because SQL parameters can stand for values only,
        // not for column names.
        auto update = t.table.database().prepare(std::string("UPDATE Today SET ") + LocalField(side) +
                                                 " = ? WHERE Cnt = ?");
        for (const int64_t cnt : selectedCnt) {
            std::optional<journal::ShiftRow> row = t.table.row(cnt);
            // A selected number may no longer have a row, and such a number is passed over.
            if (!row) continue;
            // NULL and an empty text both count as having no comment.
            if (const auto& current = commentOf(*row, side); !current || current->empty()) {
                // SQLite refuses new bindings on a statement that has been stepped and not reset.
                update.reset();
                update.bindText(1, stored).bindInt64(2, cnt);
                update.step();
                ++out.localRowsChanged;
                // Read again so that MySQL receives the text as stored, after the cut.
                row = t.table.row(cnt);
            }
            // The update runs on the table's own connection, so it can fall into a transaction
            // left open by append() without flush. Committing here comes before the MySQL call,
            // which may wait or stop at a message box.
            t.table.flush();
            if (t.settings.MySqlUse > 0 && t.mySql) {
                // A row that had a comment before sends that older text, not the one just entered.
                const std::string now = commentOf(*row, side).value_or(std::string());
                runWithRetry(t, CommentUpdateSql(*t.mySql, t.settings.MySqlDbName, side, now, *row));
            }
        }
    }
    // The list gets the full text, not the version cut for the table.
    out.listGrew = AddToCommentList(t.list, text);
    return out;
}

packet::Lines EventBookPacket(const journal::ShiftRow& row, const std::string& type2Str,
                              const journal::DeviceLookup& lookup) {
    // Stays at its initial values for type 43, which skips the lookup.
    journal::ElementInfo e;
    // The journal's lookup knows the second block table's inputs (33) but not its outputs (43).
    if (row.Dtype != 43) e = lookup.element(journal::BlockForm::Event, row.Dtype, row.Dnum1, row.Dnum2, row.Dnum3);
    // These types go out without place or description; the node found by the lookup, and its
    // level, are still sent.
    if (row.Dtype == 4 || row.Dtype == 7 || row.Dtype == 12 || row.Dtype == 43) {
        e.lat = e.lon = 0.0;
        e.description.clear();
    }
    const packet::DeviceHead head{e.nodeIndex, lookup.level(e.nodeIndex), row.Dtype, row.Dnum1, row.Dnum2,
                                  row.Dnum3,   row.Name};
    return packet::eventBookPacket(head, e.lat, e.lon, e.description, row.Type, kavox::FormatDateTime(row.Dt), type2Str);
}

// The limit is tested on the size before the step: 15 with '+' gives +2 and so ends at 17, while
// 16 gives 0.
int FontSizeStep(int size, char key) {
    if (key == '+' && size < kJournalFontMaxPt) return kJournalFontStepPt;
    if (key == '-' && size > kJournalFontMinPt) return -kJournalFontStepPt;
    return 0;
}

std::string ViewerFileName(int edition) {
    switch (edition) {
        case 1: return "wardlog_ulmen";
        case 2: return "wardlog_lomarmulmen";
        default: return "wardlog";
    }
}

bool StartViewer(const std::string& programFolder, int edition, kavox::ProcessLauncher& launcher) {
    std::string path = programFolder;
    // An empty folder gets no slash, so the bare file name is looked up in the current directory.
    if (!path.empty() && path.back() != '/') path += '/';
    path += ViewerFileName(edition);
    struct stat st {};
    // A directory of that name is turned down as well; stat() follows symbolic links, so a link to
    // a regular file passes.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    launcher.startDetached(path, {}, "");
    return true;
}

}  // namespace kavox::journalview
