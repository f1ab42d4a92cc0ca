// The statements of the journal viewer over the `events` table: the query chosen by the
// selection controls (all shifts, or a period with object type, address details, event class and
// connected-object type), the shift load after a double click, and the comment updates.
//
// Every statement names the table as the back-quoted database and `events`; every text value
// (dates, comments) is escaped for the connection; numbers go in as decimal integers. The 18
// columns are selected by name in the table's order, so a row's cells keep that order.
#pragma once

#include "journal/logic/viewertexts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kavox::db {
class MySql;
}

namespace kavox::wardlog {

inline constexpr int kNewShiftCode = 902;        // a shift begun at the server
inline constexpr int kRemoteNewShiftCode = 1902;  // a shift begun for an integration client ("dbstart")
// Whether a journal row begins a shift (either code).
constexpr bool IsNewShiftCode(int code) { return code == kNewShiftCode || code == kRemoteNewShiftCode; }

struct Day {
    int year = 2000, month = 1, day = 1;
};

// What the selection controls hold; every position is the chosen item's place in its list (0 is
// the first and means no condition).
struct Selection {
    int mode = 0;                          // ComboBox1: 0 all shifts, 1 by parameters
    Day from, to;                          // DateTimePicker1, DateTimePicker2
    int objectType = 0;                    // ComboBox4
    ClassList classList = ClassList::Other;  // decided by ComboBox4's text
    int channel = 0, block = 0, io = 0;    // ComboBox6, ComboBox7, ComboBox8
    int eventClass = 0;                    // ComboBox5
    int connectedType = 0;                 // ComboBox9
};

// A set of event codes: single codes and closed ranges; hi of kOpenEnd means "and every code up".
struct CodeRange {
    int lo, hi;
};
inline constexpr int kOpenEnd = -1;
using CodeSet = std::vector<CodeRange>;

// dev_type values of an object-type position (empty: no condition).
std::vector<int> ObjectDevTypes(int position);
// The codes of an event-class position of a list (empty: no condition).
CodeSet EventClassCodes(ClassList list, int position);
// Whether a code belongs to a set.
bool InCodeSet(const CodeSet& set, int code);

// `db`.`events`, or nullopt when the database name cannot be an identifier.
std::optional<std::string> EventsTable(const std::string& dbName);

// The query of the selection controls (no order, no limit).
std::string SelectEventsSql(const db::MySql& conn, const std::string& eventsTable, const Selection& s);
// The first new-shift row after event n (at most one row); either code begins a shift.
std::string NextShiftSql(const std::string& eventsTable, int64_t n);
// The rows of the shift that starts at event n: n to nextShift - 1, or above n when there is no
// next shift.
std::string ShiftRowsSql(const std::string& eventsTable, int64_t n, std::optional<int64_t> nextShift);

enum class CommentColumn { Reason, Measure };  // comment1, comment2
// Sets the column of row ecnt to text; with onlyWhereEmpty only while the stored column is empty.
std::string CommentUpdateSql(const db::MySql& conn, const std::string& eventsTable, CommentColumn column,
                             const std::string& text, int64_t ecnt, bool onlyWhereEmpty);

}  // namespace kavox::wardlog
