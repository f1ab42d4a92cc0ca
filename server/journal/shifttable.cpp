/*
 * Stores event rows in an SQLite file and keeps the unprocessed counters without rescanning the
 * table. append puts a row straight into the file or into an open transaction that flush commits;
 * when SQLite refuses, holdAfterFailure moves the uncommitted rows into held_, and writeHeld
 * stores them later in their old order. Each row is counted in one place at a time: the temporary
 * table if present at open, appended_ once committed, pendingTally_ while its transaction is open,
 * held_ while it waits. countUnprocessed adds the four. open must succeed before append, which
 * otherwise throws; a failed write shows as Cnt 0.
 */
#include "server/journal/shifttable.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <limits>

#include "server/journal/eventtexts.h"

namespace kavox::journal {

namespace {

constexpr char kCreateSql[] =
    "CREATE TABLE Today ("
    " Cnt INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,"
    " Dt REAL, Type INTEGER, Name TEXT, Flag INTEGER,"
    " Dtype INTEGER, Dnum1 INTEGER, Dnum2 INTEGER, Dnum3 INTEGER,"
    " Comment TEXT, Comment2 TEXT,"
    " OpFn TEXT, OpN1 TEXT, OpN2 TEXT, ClFn TEXT, ClN1 TEXT, ClN2 TEXT,"
    " OutType INTEGER);"
    "CREATE INDEX PosIdx ON Today (Cnt COLLATE NOCASE);";

// insertRow binds the 17 marks by position, so a column put into this list moves the bind numbers
// after it. Cnt is left out so that SQLite assigns it.
constexpr char kInsertSql[] =
    "INSERT INTO Today (Dt, Type, Name, Flag, Dtype, Dnum1, Dnum2, Dnum3, Comment, Comment2,"
    " OpFn, OpN1, OpN2, ClFn, ClN1, ClN2, OutType) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

// Whether a row X counts as an unprocessed reason or measure: unacknowledged, of a comment-bound
// code, without that comment. 1 or 0, never NULL.
std::string unprocessed(const char* x, const char* comment) {
    // Comparing a NULL Flag gives NULL, and a trigger subtracting NULL would turn the whole
    // counter NULL; IS 1 makes it 0. RowTally::add applies this rule to rows in memory, so the two
    // must change together.
    return std::string("((") + x + ".Flag = 0 AND " + x + ".Type IN (" + commentBoundSqlList() + ") AND (" + x + "." +
           comment + " IS NULL OR " + x + "." + comment + " = '')) IS 1)";
}

// The kept counters: one row in a table of the connection's temporary database, filled by one
// count at open and kept current by triggers on every update and deletion in Today. Appended rows
// are counted by the table itself (a trigger on INSERT doubled the cost of an append).
std::string keepCountsSql() {
    // An update takes off what the old row counted and adds what the new one counts. Rows appended
    // since open are missing from this table, so its numbers alone can fall below zero: open an
    // empty file, append a comment-bound row without a reason (appended_.reasons is 1),
    // acknowledge it, and Reasons here becomes 0 - 1 + 0 = -1, which countUnprocessed brings back
    // to 0.
    const std::string rNew = unprocessed("NEW", "Comment"), mNew = unprocessed("NEW", "Comment2");
    const std::string rOld = unprocessed("OLD", "Comment"), mOld = unprocessed("OLD", "Comment2");
    // temp_store is set first because changing it discards existing temporary tables. SUM over an
    // empty table is NULL, hence COALESCE. Temporary triggers fire for changes made through this
    // connection, so edits of Today must go through it to be counted.
    return "PRAGMA temp_store=MEMORY;"
           "DROP TABLE IF EXISTS temp.ShiftCounts;"
           "CREATE TEMP TABLE ShiftCounts (Rows INTEGER, Reasons INTEGER, Measures INTEGER);"
           "INSERT INTO temp.ShiftCounts SELECT COUNT(*), COALESCE(SUM(" + unprocessed("Today", "Comment") +
           "), 0), COALESCE(SUM(" + unprocessed("Today", "Comment2") + "), 0) FROM main.Today;"
           "CREATE TEMP TRIGGER ShiftCountsDelete AFTER DELETE ON main.Today BEGIN"
           " UPDATE ShiftCounts SET Rows = Rows - 1, Reasons = Reasons - " + rOld + ", Measures = Measures - " +
           mOld + "; END;"
           "CREATE TEMP TRIGGER ShiftCountsUpdate AFTER UPDATE OF Flag, Type, Comment, Comment2 ON main.Today BEGIN"
           " UPDATE ShiftCounts SET Reasons = Reasons - " + rOld + " + " + rNew + ", Measures = Measures - " +
           mOld + " + " + mNew + "; END;";
}

constexpr int kSqliteMisuse = 21;  // SQLITE_MISUSE

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// An absent comment stays absent, so it is stored as NULL and not as an empty text.
std::optional<std::string> cutOpt(const std::optional<std::string>& s, std::size_t n) {
    if (!s) return std::nullopt;
    return cutChars(*s, n);
}

}  // namespace

// One row can count twice: unacknowledged, comment-bound and without either comment it adds 1 to
// both; with Comment filled and Comment2 empty it adds 1 to measures alone.
void RowTally::add(const ShiftRow& r) {
    ++rows;
    if (r.Flag || !isCommentBound(r.Type)) return;
    reasons += (!r.Comment || r.Comment->empty()) ? 1 : 0;
    measures += (!r.Comment2 || r.Comment2->empty()) ? 1 : 0;
}

RowTally& RowTally::operator+=(const RowTally& o) {
    rows += o.rows;
    reasons += o.reasons;
    measures += o.measures;
    return *this;
}

ShiftRow CutToColumns(ShiftRow r) {
    r.Name = cutChars(r.Name, kNameChars);
    r.Comment = cutOpt(r.Comment, kNameChars);
    r.Comment2 = cutOpt(r.Comment2, kNameChars);
    for (std::string* s : {&r.OpFn, &r.OpN1, &r.OpN2, &r.ClFn, &r.ClN1, &r.ClN2}) *s = cutChars(*s, kOperatorChars);
    return r;
}

// At kMaxRows the oldest row makes room for the new one and is counted in dropped_, so memory
// stays bounded and the loss can still be reported.
void HeldRows::push(ShiftRow row) {
    if (rows_.size() >= kMaxRows) {
        rows_.pop_front();
        ++dropped_;
    }
    rows_.push_back(std::move(row));
}

std::size_t HeldRows::takeDropped() {
    const std::size_t n = dropped_;
    dropped_ = 0;
    return n;
}

// dropped_ survives a successful write, so the loss can be reported afterwards; clear() forgets it
// too.
void HeldRows::written() { rows_.clear(); }

void HeldRows::clear() {
    rows_.clear();
    dropped_ = 0;
}

// A required counter at zero stays visible but gets no number.
CounterDisplay counterDisplay(const UnprocessedCounts& c, bool reasonRequired, bool measureRequired) {
    CounterDisplay d;
    d.reasonVisible = reasonRequired;
    d.measureVisible = measureRequired;
    if (reasonRequired && c.reasons > 0) d.reasonText = std::to_string(c.reasons);
    if (measureRequired && c.measures > 0) d.measureText = std::to_string(c.measures);
    return d;
}

bool ShiftTable::open(const std::string& appDataPath) {
    // Must run before path_ changes: it still writes the previous file's pending and held rows,
    // and names that file if it cannot.
    close();
    ++generation_;
    path_ = appDataPath;
    if (!path_.empty() && path_.back() != '/') path_ += '/';
    path_ += kShiftTableFile;
    try {
        if (!fileExists(path_)) {
            if (!create()) return false;
        } else {
            db_ = db::SqliteDatabase(path_, db::SqliteDatabase::OpenMode::ReadWrite);
        }
        // Each stored row is handed to the system at once (it survives a crash of the program);
        // the write-ahead log keeps that from costing a disk sync per row.
        db_.exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
        db_.setBusyTimeout(kBusyTimeoutMs);
        insert_ = db_.prepare(kInsertSql);
        keepCounts();
    } catch (const db::SqliteError&) {
        // An existing file without the table Today fails at prepare and ends here, leaving the
        // table closed.
        close();
        return false;
    }
    return true;
}

bool ShiftTable::create() {
    try {
        // A log left by an earlier file of the same name must not be replayed into the new one.
        ::unlink((path_ + "-wal").c_str());
        ::unlink((path_ + "-shm").c_str());
        db_ = db::SqliteDatabase(path_, db::SqliteDatabase::OpenMode::ReadWriteCreate);
        db_.exec(kCreateSql);
        return true;
    } catch (const db::SqliteError&) {
        // The unfinished file is removed so that the next open creates it afresh instead of
        // finding one without its table.
        db_.close();
        ::unlink(path_.c_str());
        return false;
    }
}

void ShiftTable::keepCounts() {
    // The count at open already includes every row in the file, so tallies left from before would
    // count rows twice.
    appended_ = {};
    pendingTally_ = {};
    db_.exec(keepCountsSql());
    counts_ = db_.prepare("SELECT Rows, Reasons, Measures FROM temp.ShiftCounts");
}

void ShiftTable::close() {
    if (db_.isOpen()) {
        // flush comes first because a failed commit hands its rows to held_, and writeHeld then
        // gives them one more try.
        flush();
        writeHeld();
    }
    if (!held_.empty() || held_.dropped() > 0)
        std::fprintf(stderr, "wardcore: %zu events not stored in %s: %s\n", held_.size() + held_.dropped(),
                     path_.c_str(), writeError_.c_str());
    held_.clear();
    writeError_.clear();
    // Prepared statements are released before the database, since SQLite does not fully close a
    // connection that still has some.
    insert_ = db::SqliteStatement();
    counts_ = db::SqliteStatement();
    db_.close();
}

// Throws on failure and leaves the handling to the caller. Cnt is set last, inside an open
// transaction only provisionally: a rollback voids it.
void ShiftTable::insertRow(ShiftRow& r) {
    insert_.reset();
    insert_.clearBindings();
    insert_.bindDouble(1, r.Dt).bindInt64(2, r.Type).bindText(3, r.Name).bindInt64(4, r.Flag ? 1 : 0);
    insert_.bindInt64(5, r.Dtype).bindInt64(6, r.Dnum1).bindInt64(7, r.Dnum2).bindInt64(8, r.Dnum3);
    if (r.Comment) insert_.bindText(9, *r.Comment); else insert_.bindNull(9);
    if (r.Comment2) insert_.bindText(10, *r.Comment2); else insert_.bindNull(10);
    insert_.bindText(11, r.OpFn).bindText(12, r.OpN1).bindText(13, r.OpN2);
    insert_.bindText(14, r.ClFn).bindText(15, r.ClN1).bindText(16, r.ClN2).bindInt64(17, r.OutType);
    insert_.step();
    insert_.reset();
    r.Cnt = db_.lastInsertId();
}

void ShiftTable::holdAfterFailure(const db::SqliteError& e, std::optional<ShiftRow> r) {
    writeError_ = e.what();
    insert_.reset();
    // A transaction that failed part-way is given up as a whole; its rows wait with the others.
    if (pending_) {
        try {
            pending_->rollback();
        } catch (const db::SqliteError&) {
        }
        pending_.reset();
    }
    // The earlier rows are held before r to keep the order of events: with three rows pending and
    // the fourth failing, held_ receives the three, then the fourth. Their Cnt values went with
    // the rollback, and their tally is cleared because countUnprocessed counts held rows itself.
    for (ShiftRow& p : pendingRows_) {
        p.Cnt = 0;
        held_.push(std::move(p));
    }
    pendingRows_.clear();
    pendingTally_ = {};
    if (r) {
        r->Cnt = 0;
        held_.push(std::move(*r));
    }
}

ShiftRow ShiftTable::append(const ShiftRow& in, bool flush) {
    if (!isOpen()) throw db::SqliteError("the shift table is not open", kSqliteMisuse);
    ShiftRow r = CutToColumns(in);
    // Rows held earlier go first; while they cannot be written this one waits behind them. The
    // outage's first row waited for the lock already: later rows only try, without waiting, so
    // a burst of events during an outage does not wait once per event.
    if (!writeHeld(0)) {
        r.Cnt = 0;
        held_.push(r);
        return r;
    }
    try {
        // The first unflushed row opens the transaction and later rows join it, a flushed one
        // included, which then commits them all.
        if (!flush && !pending_) pending_.emplace(db_);
        insertRow(r);
        // Recorded only after the insert succeeded; otherwise holdAfterFailure would hold a
        // failing row twice, once from pendingRows_ and once as r.
        if (pending_) {
            pendingRows_.push_back(r);
            pendingTally_.add(r);
        } else {
            appended_.add(r);
        }
    } catch (const db::SqliteError& e) {
        holdAfterFailure(e, r);
        r.Cnt = 0;
        return r;
    }
    writeError_.clear();
    if (flush) {
        this->flush();
        // held_ was empty after writeHeld, so rows held now mean that the commit failed and this
        // row's Cnt is void.
        if (holding()) r.Cnt = 0;
    }
    return r;
}

void ShiftTable::flush() {
    if (!pending_) return;
    try {
        pending_->commit();
        pending_.reset();
        pendingRows_.clear();
        appended_ += pendingTally_;
        pendingTally_ = {};
    } catch (const db::SqliteError& e) {
        holdAfterFailure(e, std::nullopt);
    }
}

// All or nothing: true when no row waits any longer. It starts its own transaction, which SQLite
// does not nest; that works because holdAfterFailure drops the open one before holding rows, and
// append begins one only with held_ empty.
bool ShiftTable::writeHeld(int waitMs) {
    if (held_.empty()) return true;
    if (!isOpen()) return false;
    db_.setBusyTimeout(waitMs);
    // Puts the normal wait back on every way out, failures included.
    struct Restore {
        db::SqliteDatabase& db;
        ~Restore() { db.setBusyTimeout(kBusyTimeoutMs); }
    } restore{db_};
    try {
        db::SqliteTransaction t(db_);
        RowTally written;
        // Works on copies, and held_ is emptied only after the commit: if the third of five rows
        // fails, all five still wait and the next attempt starts at the first.
        for (ShiftRow r : held_.rows()) {
            insertRow(r);
            written.add(r);
        }
        t.commit();
        appended_ += written;
    } catch (const db::SqliteError& e) {
        writeError_ = e.what();
        insert_.reset();
        return false;
    }
    held_.written();
    writeError_.clear();
    return true;
}

// Returns nullopt for a closed or empty table, which differs from counts of zero. With 10 rows at
// open, 2 appended, 1 pending and 3 held, t.rows is 16.
std::optional<UnprocessedCounts> ShiftTable::countUnprocessed(bool reasonRequired, bool measureRequired) {
    if (!isOpen()) return std::nullopt;
    counts_.reset();
    if (!counts_.step()) return std::nullopt;
    RowTally t{counts_.columnInt64(0), counts_.columnInt64(1), counts_.columnInt64(2)};
    counts_.reset();
    t += appended_;
    t += pendingTally_;  // the open transaction's rows, which this connection sees
    for (const ShiftRow& h : held_.rows()) t.add(h);
    if (t.rows == 0) return std::nullopt;
    UnprocessedCounts c;
    if (reasonRequired) c.reasons = static_cast<int>(t.reasons);
    if (measureRequired) c.measures = static_cast<int>(t.measures);
    return c;
}

int64_t ShiftTable::rowCount() {
    auto st = db_.prepare("SELECT COUNT(*) FROM Today");
    st.step();
    return st.columnInt64(0);
}

namespace {

// The stored fields in the order readRow takes them.
constexpr char kRowColumns[] =
    "Cnt, Dt, Type, Name, Flag, Dtype, Dnum1, Dnum2, Dnum3, Comment, Comment2, OpFn, OpN1, OpN2,"
    " ClFn, ClN1, ClN2, OutType";

ShiftRow readRow(db::SqliteStatement& st) {
    ShiftRow r;
    r.Cnt = st.columnInt64(0);
    r.Dt = st.columnDouble(1);
    r.Type = static_cast<int>(st.columnInt64(2));
    r.Name = st.columnText(3);
    r.Flag = st.columnInt64(4) != 0;
    r.Dtype = static_cast<int>(st.columnInt64(5));
    r.Dnum1 = static_cast<int>(st.columnInt64(6));
    r.Dnum2 = static_cast<int>(st.columnInt64(7));
    r.Dnum3 = static_cast<int>(st.columnInt64(8));
    // NULL is kept apart from an empty text, as insertRow stored it.
    if (!st.isNull(9)) r.Comment = st.columnText(9);
    if (!st.isNull(10)) r.Comment2 = st.columnText(10);
    r.OpFn = st.columnText(11);
    r.OpN1 = st.columnText(12);
    r.OpN2 = st.columnText(13);
    r.ClFn = st.columnText(14);
    r.ClN1 = st.columnText(15);
    r.ClN2 = st.columnText(16);
    r.OutType = static_cast<int>(st.columnInt64(17));
    return r;
}

}  // namespace

// Held rows are not found here: they have Cnt 0, while SQLite numbers stored rows from 1.
std::optional<ShiftRow> ShiftTable::row(int64_t cnt) {
    if (!isOpen()) return std::nullopt;
    auto st = db_.prepare(std::string("SELECT ") + kRowColumns + " FROM Today WHERE Cnt = ?");
    st.bindInt64(1, cnt);
    if (!st.step()) return std::nullopt;
    return readRow(st);
}

std::vector<ShiftRow> ShiftTable::rows() {
    return rowsAfter(std::numeric_limits<int64_t>::min());
}

// The bound is exclusive, so a caller can pass the last Cnt it has seen: with rows 5 to 9,
// rowsAfter(7) gives 8 and 9. Rows of the open transaction are included, held ones are not.
std::vector<ShiftRow> ShiftTable::rowsAfter(int64_t cnt) {
    std::vector<ShiftRow> out;
    if (!isOpen()) return out;
    // A range of the primary key: only the rows asked for are read.
    auto st = db_.prepare(std::string("SELECT ") + kRowColumns + " FROM Today WHERE Cnt > ? ORDER BY Cnt");
    st.bindInt64(1, cnt);
    while (st.step())
        out.push_back(readRow(st));
    return out;
}

std::vector<int64_t> ShiftTable::unacknowledged() {
    std::vector<int64_t> out;
    if (!isOpen()) return out;
    // NULL = 0 is not true in SQL, so rows without a Flag need their own test.
    auto st = db_.prepare("SELECT Cnt FROM Today WHERE Flag IS NULL OR Flag = 0 ORDER BY Cnt");
    while (st.step())
        out.push_back(st.columnInt64(0));
    return out;
}

}  // namespace kavox::journal
