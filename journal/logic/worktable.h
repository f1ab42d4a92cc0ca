// The working table DbTemp.Db: a local SQLite file in the viewer's AppData folder holding the
// rows of the last query or shift load, which the grid and the report read. It is created empty
// at every start and deleted at close.
//
// Rows are filled from a streamed MySQL result inside one transaction, so a query of any size
// is written once and memory stays flat. The grid reads rows by position in event-number order
// through a key list (8 bytes a row) and fetches them in small windows.
#pragma once

#include "common/db/sqlitedb.h"
#include "journal/logic/journalquery.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kavox::db {
class MySqlRowView;
}

namespace kavox::wardlog {

inline constexpr char kWorkTableFileName[] = "DbTemp.Db";

// One row of the working table (fields named as the table's).
struct WorkRow {
    int64_t Ecnt = 0;        // event_num
    std::string Edt;         // event_dt as the database writes it
    int Etype = 0;           // event_code
    std::string Ename;       // event_name
    bool Eflag = false;
    int Dtype = 0, Dnum1 = 0, Dnum2 = 0, Dnum3 = 0;
    std::string Dname;
    std::string Comment;     // reason (comment1)
    std::string Comment2;    // measures taken (comment2)
    std::string OpFio;       // local operator's three names joined
    std::string ClFio;       // client operator's three names joined
    int OutType = 0;         // out_dev_type
};

// The operator's name from its three columns: the first unless it is "(null)", then a blank and
// each further one that is not "(null)". SQL NULL counts as "(null)".
std::string JoinOperatorName(const db::MySqlRowView& row, unsigned first);
// A working-table row from a row of the 18 `events` columns in table order.
WorkRow RowFromEvents(const db::MySqlRowView& row);

class WorkTable {
public:
    // Deletes any DbTemp.Db in folder (with '/') and creates it empty. Throws db::SqliteError.
    void create(const std::string& folder);
    bool isOpen() const { return db_.isOpen(); }
    // Closes the table and deletes its file (close of the program).
    void drop();
    const std::string& path() const { return path_; }

    // Replaces the content in one transaction: begin() empties the table, append() adds rows,
    // commit() makes it all durable; a fill that is abandoned (destroyed uncommitted) leaves the
    // content as it was before begin().
    class Fill {
    public:
        explicit Fill(WorkTable& table);
        ~Fill();
        void append(const WorkRow& row);
        void append(const db::MySqlRowView& eventsRow);
        int64_t rows() const { return rows_; }
        void commit();

    private:
        WorkTable& t_;
        db::SqliteTransaction tx_;
        db::SqliteStatement insert_;
        int64_t rows_ = 0;
        bool committed_ = false;
    };

    // Empties the table.
    void clear();
    // Reads the file's header and the table's first row: a file damaged or replaced under the
    // program throws db::SqliteError here.
    void probe();

    int64_t rowCount() const { return static_cast<int64_t>(keys_.size()); }
    // Event numbers in position order (ascending).
    const std::vector<int64_t>& keys() const { return keys_; }
    // Up to count rows from position first.
    std::vector<WorkRow> rowsAt(int64_t first, int count);
    std::optional<WorkRow> rowByEcnt(int64_t ecnt);
    // Sets a comment field of a row.
    void setComment(int64_t ecnt, CommentColumn column, const std::string& text);
    // Position of a row; -1 when absent.
    int64_t positionOf(int64_t ecnt) const;

private:
    void reloadKeys();
    db::SqliteDatabase db_;
    std::string path_;
    std::vector<int64_t> keys_;
};

}  // namespace kavox::wardlog
