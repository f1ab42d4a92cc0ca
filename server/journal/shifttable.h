// The local shift table `Today.Db`: the journal of the current shift, kept as an SQLite file in
// the data folder (AppData/). Every recorder appends a row; the journal view annotates rows; the
// alarm reset acknowledges them; a new shift deletes the file and creates it anew.
//
// Stored fields, in this order: Cnt (row number given by the table), Dt (days since 1899-12-30),
// Type, Name (25 characters), Flag (acknowledged), Dtype, Dnum1..Dnum3, Comment and Comment2
// (25 characters, NULL until the operator gives them), OpFn, OpN1, OpN2, ClFn, ClN1, ClN2
// (15 characters each), OutType. A text longer than its field is cut to the field's width when
// the row is stored. Indexes: the primary key over Cnt, "PosIdx" over Cnt, and one over
// (Flag, Type) for the unprocessed counts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/sqlitedb.h"

namespace kavox::journal {

inline constexpr char kShiftTableFile[] = "Today.Db";
inline constexpr std::size_t kNameChars = 25;      // Name, Comment, Comment2
inline constexpr std::size_t kOperatorChars = 15;  // OpFn .. ClN2

// One row as the recorders write it (texts UTF-8, not yet cut).
struct ShiftRow {
    int64_t Cnt = 0;  // given by the table
    double Dt = 0;
    int Type = 0;
    std::string Name;
    bool Flag = false;
    int Dtype = 0, Dnum1 = 0, Dnum2 = 0, Dnum3 = 0;
    std::optional<std::string> Comment, Comment2;
    std::string OpFn, OpN1, OpN2, ClFn, ClN1, ClN2;
    int OutType = 0;
};

struct UnprocessedCounts {
    int reasons = 0;   // unacknowledged comment-bound rows without a reason
    int measures = 0;  // ... without a measure
};

// What the counter labels show: a number above 0 when required, else an empty text; the labels
// are visible exactly when the setting asks for that comment.
struct CounterDisplay {
    bool reasonVisible = false;
    std::string reasonText;
    bool measureVisible = false;
    std::string measureText;
};
CounterDisplay counterDisplay(const UnprocessedCounts& c, bool reasonRequired, bool measureRequired);

class ShiftTable {
public:
    ShiftTable() = default;
    ~ShiftTable() { close(); }  // rows appended without flush are kept, not rolled back
    ShiftTable(const ShiftTable&) = delete;
    ShiftTable& operator=(const ShiftTable&) = delete;

    // OpenShiftTable: binds the table to <appDataPath>/Today.Db and creates the file with its
    // fields and indexes when it is missing; an existing file is used unchanged. False when the
    // table could not be created (nothing is reported).
    bool open(const std::string& appDataPath);
    void close();
    bool isOpen() const { return db_.isOpen(); }
    const std::string& path() const { return path_; }

    // Appends a row (texts cut to their fields) and returns it as stored, Cnt included. With
    // flush false the row joins a transaction that the next flush() commits (one pass of a line
    // poll); with true it is written to the file at once. Throws kavox::db::SqliteError.
    ShiftRow append(const ShiftRow& row, bool flush = true);
    // Writes rows appended without flush.
    void flush();

    // CountUnprocessed: nullopt when the table is closed or holds no rows (the counters then stay
    // as they were).
    std::optional<UnprocessedCounts> countUnprocessed(bool reasonRequired, bool measureRequired);

    int64_t rowCount();
    // Reads one row by Cnt (tests, the journal view).
    std::optional<ShiftRow> row(int64_t cnt);
    // Every row in Cnt order; none when the table is closed.
    std::vector<ShiftRow> rows();
    db::SqliteDatabase& database() { return db_; }

private:
    bool create();
    db::SqliteDatabase db_;
    db::SqliteStatement insert_;
    std::optional<db::SqliteTransaction> pending_;
    std::string path_;
};

}  // namespace kavox::journal
