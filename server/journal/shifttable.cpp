#include "journal/shifttable.h"

#include <sys/stat.h>
#include <unistd.h>

#include "journal/eventtexts.h"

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
    "CREATE INDEX PosIdx ON Today (Cnt COLLATE NOCASE);"
    "CREATE INDEX FlagTypeIdx ON Today (Flag, Type);";

constexpr char kInsertSql[] =
    "INSERT INTO Today (Dt, Type, Name, Flag, Dtype, Dnum1, Dnum2, Dnum3, Comment, Comment2,"
    " OpFn, OpN1, OpN2, ClFn, ClN1, ClN2, OutType) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::string> cutOpt(const std::optional<std::string>& s, std::size_t n) {
    if (!s) return std::nullopt;
    return cutChars(*s, n);
}

}  // namespace

CounterDisplay counterDisplay(const UnprocessedCounts& c, bool reasonRequired, bool measureRequired) {
    CounterDisplay d;
    d.reasonVisible = reasonRequired;
    d.measureVisible = measureRequired;
    if (reasonRequired && c.reasons > 0) d.reasonText = std::to_string(c.reasons);
    if (measureRequired && c.measures > 0) d.measureText = std::to_string(c.measures);
    return d;
}

bool ShiftTable::open(const std::string& appDataPath) {
    close();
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
        insert_ = db_.prepare(kInsertSql);
    } catch (const db::SqliteError&) {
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
        db_.close();
        ::unlink(path_.c_str());
        return false;
    }
}

void ShiftTable::close() {
    if (pending_) {
        try {
            pending_->commit();
        } catch (const db::SqliteError&) {
        }
        pending_.reset();
    }
    insert_ = db::SqliteStatement();
    db_.close();
}

ShiftRow ShiftTable::append(const ShiftRow& in, bool flush) {
    ShiftRow r = in;
    r.Name = cutChars(in.Name, kNameChars);
    r.Comment = cutOpt(in.Comment, kNameChars);
    r.Comment2 = cutOpt(in.Comment2, kNameChars);
    for (std::string* s : {&r.OpFn, &r.OpN1, &r.OpN2, &r.ClFn, &r.ClN1, &r.ClN2}) *s = cutChars(*s, kOperatorChars);
    if (!flush && !pending_) pending_.emplace(db_);
    insert_.reset();
    insert_.clearBindings();
    insert_.bindDouble(1, r.Dt).bindInt64(2, r.Type).bindText(3, r.Name).bindInt64(4, r.Flag ? 1 : 0);
    insert_.bindInt64(5, r.Dtype).bindInt64(6, r.Dnum1).bindInt64(7, r.Dnum2).bindInt64(8, r.Dnum3);
    if (r.Comment) insert_.bindText(9, *r.Comment); else insert_.bindNull(9);
    if (r.Comment2) insert_.bindText(10, *r.Comment2); else insert_.bindNull(10);
    insert_.bindText(11, r.OpFn).bindText(12, r.OpN1).bindText(13, r.OpN2);
    insert_.bindText(14, r.ClFn).bindText(15, r.ClN1).bindText(16, r.ClN2).bindInt64(17, r.OutType);
    insert_.step();
    r.Cnt = db_.lastInsertId();
    if (flush) this->flush();
    return r;
}

void ShiftTable::flush() {
    if (!pending_) return;
    pending_->commit();
    pending_.reset();
}

std::optional<UnprocessedCounts> ShiftTable::countUnprocessed(bool reasonRequired, bool measureRequired) {
    if (!isOpen()) return std::nullopt;
    if (!db_.prepare("SELECT 1 FROM Today LIMIT 1").step()) return std::nullopt;
    // Only unacknowledged rows of comment-bound codes (the (Flag, Type) index finds them).
    const std::string sql =
        "SELECT COALESCE(SUM(Comment IS NULL OR Comment = ''), 0), COALESCE(SUM(Comment2 IS NULL OR Comment2 = ''), 0)"
        " FROM Today WHERE Flag = 0 AND Type IN (" + commentBoundSqlList() + ")";
    auto st = db_.prepare(sql);
    UnprocessedCounts c;
    if (!st.step()) return c;
    if (reasonRequired) c.reasons = static_cast<int>(st.columnInt64(0));
    if (measureRequired) c.measures = static_cast<int>(st.columnInt64(1));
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

std::optional<ShiftRow> ShiftTable::row(int64_t cnt) {
    auto st = db_.prepare(std::string("SELECT ") + kRowColumns + " FROM Today WHERE Cnt = ?");
    st.bindInt64(1, cnt);
    if (!st.step()) return std::nullopt;
    return readRow(st);
}

std::vector<ShiftRow> ShiftTable::rows() {
    std::vector<ShiftRow> out;
    if (!isOpen()) return out;
    auto st = db_.prepare(std::string("SELECT ") + kRowColumns + " FROM Today ORDER BY Cnt");
    while (st.step())
        out.push_back(readRow(st));
    return out;
}

}  // namespace kavox::journal
