// Another connection to a Today.Db file, as another process holds it: it locks the file, reads
// the rows' codes in order and counts the unprocessed rows by walking every row.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "server/journal/eventtexts.h"
#include "server/journal/shifttable.h"

namespace kavox::testsupport {

class ShiftFile {
public:
    explicit ShiftFile(const std::string& file) { ok_ = sqlite3_open(file.c_str(), &db_) == SQLITE_OK; }
    ~ShiftFile() { sqlite3_close(db_); }
    ShiftFile(const ShiftFile&) = delete;
    ShiftFile& operator=(const ShiftFile&) = delete;

    bool ok() const { return ok_; }
    bool exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    // Holds the write lock until release().
    bool lock() { return exec("BEGIN EXCLUSIVE"); }
    bool release() { return exec("ROLLBACK"); }

    // Codes of the rows in Cnt order.
    std::vector<int> types() {
        std::vector<int> out;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db_, "SELECT Type FROM Today ORDER BY Cnt", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) out.push_back(sqlite3_column_int(st, 0));
        sqlite3_finalize(st);
        return out;
    }

    // Both counters by walking every row: unacknowledged rows of comment-bound codes without the
    // comment.
    journal::UnprocessedCounts recount() {
        journal::UnprocessedCounts c;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db_, "SELECT Flag, Type, Comment, Comment2 FROM Today", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            if (sqlite3_column_type(st, 0) == SQLITE_NULL || sqlite3_column_int(st, 0) != 0) continue;
            if (!journal::isCommentBound(sqlite3_column_int(st, 1))) continue;
            auto empty = [&](int col) {
                return sqlite3_column_type(st, col) == SQLITE_NULL || sqlite3_column_bytes(st, col) == 0;
            };
            c.reasons += empty(2) ? 1 : 0;
            c.measures += empty(3) ? 1 : 0;
        }
        sqlite3_finalize(st);
        return c;
    }

private:
    sqlite3* db_ = nullptr;
    bool ok_ = false;
};

}  // namespace kavox::testsupport
