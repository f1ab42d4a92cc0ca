/*
 * Keeps the rows of a journal query in a scratch SQLite table, with their keys in memory, so a
 * grid can fetch any stretch of rows by position. create comes first; then a Fill replaces the
 * contents in one transaction, and its commit rebuilds keys_. keys_ holds the Ecnt values in
 * ascending order, and rowsAt and positionOf rely on it matching the table. A Fill destroyed
 * without commit rolls back, leaving the old rows and the old keys in step.
 */
#include "journal/logic/worktable.h"

#include "common/db/mysqlconn.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <unistd.h>

namespace kavox::wardlog {

namespace {

// An INTEGER PRIMARY KEY is SQLite's own row id, so ordering and seeking by Ecnt need no extra
// index.
constexpr char kCreate[] =
    "CREATE TABLE DbTemp (Ecnt INTEGER PRIMARY KEY, Edt TEXT, Etype INTEGER, Ename TEXT, Eflag INTEGER, "
    "Dtype INTEGER, Dnum1 INTEGER, Dnum2 INTEGER, Dnum3 INTEGER, Dname TEXT, Comment TEXT, Comment2 TEXT, "
    "OpFio TEXT, ClFio TEXT, OutType INTEGER)";
// A repeated Ecnt replaces the earlier row instead of failing, so the table can hold fewer rows
// than were appended.
constexpr char kInsert[] =
    "INSERT OR REPLACE INTO DbTemp (Ecnt, Edt, Etype, Ename, Eflag, Dtype, Dnum1, Dnum2, Dnum3, Dname, Comment, "
    "Comment2, OpFio, ClFio, OutType) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
// readRow fetches by position in this list, so a change of order here must be made there too.
constexpr char kColumns[] =
    "Ecnt, Edt, Etype, Ename, Eflag, Dtype, Dnum1, Dnum2, Dnum3, Dname, Comment, Comment2, OpFio, ClFio, OutType";

// Never fails: empty or non-numeric text and numbers too large for 64 bits give 0, and "12ab"
// gives 12.
int64_t toInt(std::string_view s) {
    int64_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

WorkRow readRow(const db::SqliteStatement& st) {
    WorkRow r;
    r.Ecnt = st.columnInt64(0);
    r.Edt = st.columnText(1);
    r.Etype = static_cast<int>(st.columnInt64(2));
    r.Ename = st.columnText(3);
    r.Eflag = st.columnInt64(4) != 0;
    r.Dtype = static_cast<int>(st.columnInt64(5));
    r.Dnum1 = static_cast<int>(st.columnInt64(6));
    r.Dnum2 = static_cast<int>(st.columnInt64(7));
    r.Dnum3 = static_cast<int>(st.columnInt64(8));
    r.Dname = st.columnText(9);
    r.Comment = st.columnText(10);
    r.Comment2 = st.columnText(11);
    r.OpFio = st.columnText(12);
    r.ClFio = st.columnText(13);
    r.OutType = static_cast<int>(st.columnInt64(14));
    return r;
}

}  // namespace

std::string JoinOperatorName(const db::MySqlRowView& row, unsigned first) {
    std::string out;
    for (unsigned i = first; i < first + 3; ++i) {
        // Missing parts show up either as SQL NULL or as the literal text "(null)"; both are left
        // out. "A", NULL, "C" gives "A C".
        if (row.isNull(i) || row.text(i) == "(null)") continue;
        if (i != first) out += ' ';
        out += row.text(i);
    }
    return out;
}

// Expects the query's columns in a fixed order: 0..10 single fields, 11..13 the operator's name,
// 14..16 the second name, 17 OutType. Eflag has no column and is not set here.
WorkRow RowFromEvents(const db::MySqlRowView& row) {
    WorkRow r;
    r.Ecnt = toInt(row.text(0));
    r.Edt = row.text(1);
    r.Etype = static_cast<int>(toInt(row.text(2)));
    r.Ename = row.text(3);
    r.Dtype = static_cast<int>(toInt(row.text(4)));
    r.Dnum1 = static_cast<int>(toInt(row.text(5)));
    r.Dnum2 = static_cast<int>(toInt(row.text(6)));
    r.Dnum3 = static_cast<int>(toInt(row.text(7)));
    r.Dname = row.text(8);
    r.Comment = row.text(9);
    r.Comment2 = row.text(10);
    r.OpFio = JoinOperatorName(row, 11);
    r.ClFio = JoinOperatorName(row, 14);
    r.OutType = static_cast<int>(toInt(row.text(17)));
    return r;
}

void WorkTable::create(const std::string& folder) {
    // The old database is closed before its file is removed. A leftover journal has to go as well,
    // because SQLite could otherwise try to replay it into the new file. Failed unlinks are
    // ignored, as the files are normally absent.
    db_.close();
    keys_.clear();
    path_ = folder + kWorkTableFileName;
    ::unlink(path_.c_str());
    ::unlink((path_ + "-journal").c_str());
    db_ = db::SqliteDatabase(path_);
    // A scratch table: nothing is lost when the machine stops, so the file is not synced.
    db_.exec("PRAGMA synchronous=OFF; PRAGMA journal_mode=MEMORY");
    db_.exec(kCreate);
}

void WorkTable::drop() {
    db_.close();
    keys_.clear();
    // path_ is empty until create has run, and then there is no file to remove.
    if (!path_.empty()) ::unlink(path_.c_str());
}

WorkTable::Fill::Fill(WorkTable& t) : t_(t), tx_(t.db_) {
    // Runs inside the transaction, so the previous rows come back if the fill is abandoned. keys_
    // is left alone until commit for the same reason.
    t_.db_.exec("DELETE FROM DbTemp");
    insert_ = t_.db_.prepare(kInsert);
}

WorkTable::Fill::~Fill() {
    if (!committed_) {
        // A destructor must not let an exception out; during unwinding that would end the program.
        try {
            tx_.rollback();
        } catch (...) {
        }
    }
}

void WorkTable::Fill::append(const WorkRow& r) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset. Parameters
    // count from 1 in the order of kInsert, unlike result columns, which count from 0.
    insert_.reset();
    insert_.bindInt64(1, r.Ecnt).bindText(2, r.Edt).bindInt64(3, r.Etype).bindText(4, r.Ename).bindInt64(5, r.Eflag);
    insert_.bindInt64(6, r.Dtype).bindInt64(7, r.Dnum1).bindInt64(8, r.Dnum2).bindInt64(9, r.Dnum3);
    insert_.bindText(10, r.Dname).bindText(11, r.Comment).bindText(12, r.Comment2).bindText(13, r.OpFio);
    insert_.bindText(14, r.ClFio).bindInt64(15, r.OutType);
    insert_.step();
    ++rows_;
}

void WorkTable::Fill::append(const db::MySqlRowView& eventsRow) { append(RowFromEvents(eventsRow)); }

void WorkTable::Fill::commit() {
    // Releases the statement before the transaction ends; no append may follow.
    insert_ = {};
    tx_.commit();
    // Set after the commit has returned, so that a commit that throws still leads to a rollback,
    // and before reloadKeys, so that a failure there does not roll back a finished transaction.
    committed_ = true;
    t_.reloadKeys();
}

void WorkTable::clear() {
    db_.exec("DELETE FROM DbTemp");
    keys_.clear();
}

// Reads at most one row and ignores the result, so an empty table passes like a filled one.
void WorkTable::probe() {
    auto st = db_.prepare("SELECT Ecnt FROM DbTemp ORDER BY Ecnt LIMIT 1");
    st.step();
}

void WorkTable::reloadKeys() {
    keys_.clear();
    // The order is required by the binary search in positionOf.
    auto st = db_.prepare("SELECT Ecnt FROM DbTemp ORDER BY Ecnt");
    while (st.step()) keys_.push_back(st.columnInt64(0));
    // Gives back the spare capacity left by growth, as the list stays in memory until the next
    // fill.
    keys_.shrink_to_fit();
}

std::vector<WorkRow> WorkTable::rowsAt(int64_t first, int count) {
    std::vector<WorkRow> out;
    if (first < 0 || first >= rowCount() || count <= 0) return out;
    auto st = db_.prepare(std::string("SELECT ") + kColumns + " FROM DbTemp WHERE Ecnt >= ? ORDER BY Ecnt LIMIT ?");
    // Turns the position into a key, so SQLite seeks straight to the row instead of counting past
    // the earlier ones. With keys 5, 9, 12, first 1 and count 5 ask for Ecnt >= 9 and return two
    // rows.
    st.bindInt64(1, keys_[static_cast<std::size_t>(first)]).bindInt64(2, count);
    while (st.step()) out.push_back(readRow(st));
    return out;
}

std::optional<WorkRow> WorkTable::rowByEcnt(int64_t ecnt) {
    auto st = db_.prepare(std::string("SELECT ") + kColumns + " FROM DbTemp WHERE Ecnt = ?");
    st.bindInt64(1, ecnt);
    if (!st.step()) return std::nullopt;
    return readRow(st);
}

void WorkTable::setComment(int64_t ecnt, CommentColumn column, const std::string& text) {
    // A column name cannot be a bound parameter, hence two statements. An unknown ecnt changes
    // nothing, and keys_ stays valid because Ecnt is untouched.
    auto st = db_.prepare(column == CommentColumn::Reason ? "UPDATE DbTemp SET Comment = ? WHERE Ecnt = ?"
                                                          : "UPDATE DbTemp SET Comment2 = ? WHERE Ecnt = ?");
    st.bindText(1, text).bindInt64(2, ecnt);
    st.step();
}

int64_t WorkTable::positionOf(int64_t ecnt) const {
    const auto it = std::lower_bound(keys_.begin(), keys_.end(), ecnt);
    // lower_bound stops at the first key not below ecnt, so equality must be checked: in 5, 9, 12
    // the key 9 gives 1, while 10 stops at 12 and gives -1.
    return it != keys_.end() && *it == ecnt ? it - keys_.begin() : -1;
}

}  // namespace kavox::wardlog
