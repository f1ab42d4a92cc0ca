// The local shift table `Today.Db`: the journal of the current shift, kept as an SQLite file in
// the data folder (AppData/). Every recorder appends a row; the journal view annotates rows; the
// alarm reset acknowledges them; a new shift deletes the file and creates it anew.
//
// Stored fields, in this order: Cnt (row number given by the table), Dt (days since 1899-12-30),
// Type, Name (25 characters), Flag (acknowledged), Dtype, Dnum1..Dnum3, Comment and Comment2
// (25 characters, NULL until the operator gives them), OpFn, OpN1, OpN2, ClFn, ClN1, ClN2
// (15 characters each), OutType. A text longer than its field is cut to the field's width when
// the row is stored. Indexes: the primary key over Cnt and "PosIdx" over Cnt (files made by
// earlier builds also hold one over (Flag, Type); it is left as it is).
//
// The unprocessed counters are kept, not recounted: the table counts the rows it appends itself
// (added when their transaction commits, forgotten when it is given up), and triggers of this
// connection (temporary, so never stored in the file) keep a small in-memory table current on
// every UPDATE and DELETE of Today made through this connection, whoever runs the statement (the
// alarm reset, the journal view's comments). Rows reach the file only through append(). The file
// is this server's own; no other process writes it while the server runs, so counting in the
// process is exact.
//
// A row the file cannot take (locked by another process, read-only, disk full) is held in memory
// instead, in order, and written before any later row once writing works again: on the next
// append and on writeHeld(), which the owner runs on a timer. A lock is waited for at most
// kBusyTimeoutMs per attempt; each append makes at most one attempt, and during an outage the
// appends only try without waiting (the timer's attempts wait).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "common/db/sqlitedb.h"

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

// The row as the table stores it: every text cut to its column's width in characters.
ShiftRow CutToColumns(ShiftRow row);

struct UnprocessedCounts {
    int reasons = 0;   // unacknowledged comment-bound rows without a reason
    int measures = 0;  // ... without a measure
};

// What rows add to the kept counters.
struct RowTally {
    int64_t rows = 0, reasons = 0, measures = 0;
    void add(const ShiftRow& r);
    RowTally& operator+=(const RowTally& o);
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

// Rows waiting in memory for the file, oldest first. Past kMaxRows the oldest is dropped and
// counted.
class HeldRows {
public:
    static constexpr std::size_t kMaxRows = 10000;

    void push(ShiftRow row);
    bool empty() const { return rows_.empty(); }
    std::size_t size() const { return rows_.size(); }
    const std::deque<ShiftRow>& rows() const { return rows_; }
    // Rows dropped since the last call.
    std::size_t takeDropped();
    std::size_t dropped() const { return dropped_; }
    // The rows are in the file now (the dropped count stays until taken).
    void written();
    // Rows and count both forgotten.
    void clear();

private:
    std::deque<ShiftRow> rows_;
    std::size_t dropped_ = 0;
};

class ShiftTable {
public:
    // Longest wait for another connection's lock per write attempt.
    static constexpr int kBusyTimeoutMs = 200;

    ShiftTable() = default;
    ~ShiftTable() { close(); }  // rows appended without flush are kept, not rolled back
    ShiftTable(const ShiftTable&) = delete;
    ShiftTable& operator=(const ShiftTable&) = delete;

    // OpenShiftTable: binds the table to <appDataPath>/Today.Db and creates the file with its
    // fields and indexes when it is missing; an existing file is used unchanged. False when the
    // table could not be created (nothing is reported).
    bool open(const std::string& appDataPath);
    // Commits rows appended without flush and makes one last attempt at the held rows; rows still
    // held are lost with the table and reported on standard error.
    void close();
    bool isOpen() const { return db_.isOpen(); }
    const std::string& path() const { return path_; }

    // Appends a row (texts cut to their fields) and returns it as stored, Cnt included. With
    // flush false the row joins a transaction that the next flush() commits (one pass of a line
    // poll); with true it is written to the file at once. Held rows are written first; a row the
    // file cannot take is held (Cnt 0 in the result) and the failure is in writeError(). Throws
    // kavox::db::SqliteError only when the table is not open.
    ShiftRow append(const ShiftRow& row, bool flush = true);
    // Writes rows appended without flush; when that fails they are held.
    void flush();
    // Writes the held rows, oldest first, in one transaction (one attempt, waiting at most waitMs
    // for another connection's lock). True when no row is held afterwards.
    bool writeHeld(int waitMs = kBusyTimeoutMs);

    // Rows waiting in memory; writing has failed since the last successful write while any are.
    bool holding() const { return !held_.empty(); }
    const HeldRows& held() const { return held_; }
    // Rows dropped from memory since the last call (the oldest, past HeldRows::kMaxRows).
    std::size_t takeDropped() { return held_.takeDropped(); }
    // SQLite's message for the last failed write; empty once a write has worked again.
    const std::string& writeError() const { return writeError_; }

    // CountUnprocessed: nullopt when the table is closed or holds no rows (the counters then stay
    // as they were). Held rows count as the unacknowledged rows without comments they will be.
    std::optional<UnprocessedCounts> countUnprocessed(bool reasonRequired, bool measureRequired);

    int64_t rowCount();
    // Reads one row by Cnt (tests, the journal view).
    std::optional<ShiftRow> row(int64_t cnt);
    // Every row in Cnt order; none when the table is closed.
    std::vector<ShiftRow> rows();
    // The rows whose Cnt is above cnt, in Cnt order (those stored since a reader last looked).
    std::vector<ShiftRow> rowsAfter(int64_t cnt);
    // Cnt of the rows not acknowledged (Flag clear), in order.
    std::vector<int64_t> unacknowledged();
    // Goes up at every open: rows a reader took from an earlier opening (an earlier shift) are
    // no rows of this one.
    uint64_t generation() const { return generation_; }
    db::SqliteDatabase& database() { return db_; }

private:
    bool create();
    void keepCounts();
    void insertRow(ShiftRow& r);
    // Holds the rows of the open transaction, then r, after a failed write.
    void holdAfterFailure(const db::SqliteError& e, std::optional<ShiftRow> r);
    db::SqliteDatabase db_;
    db::SqliteStatement insert_;
    db::SqliteStatement counts_;
    std::optional<db::SqliteTransaction> pending_;
    std::vector<ShiftRow> pendingRows_;  // rows of the open transaction, for holding if it fails
    RowTally pendingTally_;              // ... and what they add to the counters
    RowTally appended_;                  // rows appended and committed since the count at open
    HeldRows held_;
    std::string writeError_;
    std::string path_;
    uint64_t generation_ = 0;
};

}  // namespace kavox::journal
