/*
 * Turns the viewer's selections, shift loads and comment edits into SQL text; nothing here runs a
 * statement. EventsTable gives the quoted table name that the statement builders splice in as it
 * is. SelectEventsSql looks up the positions of the controls in ObjectDevTypes and EventClassCodes
 * and joins the resulting conditions with AND. For a shift, the row found by NextShiftSql supplies
 * the upper bound for ShiftRowsSql.
 */
#include "journal/logic/journalquery.h"

#include "common/db/mysqlconn.h"

#include <cstdio>

namespace kavox::wardlog {

namespace {

constexpr char kColumns[] =
    "event_num, event_dt, event_code, event_name, dev_type, dev_num1, dev_num2, dev_num3, dev_name, comment1, "
    "comment2, local_operator_fn, local_operator_n1, local_operator_n2, client_operator_fn, client_operator_n1, "
    "client_operator_n2, out_dev_type";

std::string select(const std::string& table) { return std::string("SELECT ") + kColumns + " FROM " + table; }

// Rows that begin a shift: begun at the server or for an integration client.
std::string newShiftCondition() {
    return "event_code IN (" + std::to_string(kNewShiftCode) + ", " + std::to_string(kRemoteNewShiftCode) + ")";
}

// Zero padding gives the form MySQL compares as a date and time: day 5 of March 2024 becomes
// "2024-03-05 00:00:00". The result carries no quotes; SelectEventsSql passes it through
// conn.quote.
std::string dayBound(const Day& d, const char* time) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %s", d.year, d.month, d.day, time);
    return buf;
}

// Gathers single codes into one IN list and gives each range its own term, so {10-19, 200} becomes
// "(event_code BETWEEN 10 AND 19 OR event_code IN (200))". The set must not be empty, since "()"
// is no condition; SelectEventsSql checks this first.
std::string codeCondition(const CodeSet& set) {
    std::string singles, parts;
    for (const CodeRange& r : set) {
        if (r.hi == r.lo) {
            singles += (singles.empty() ? "" : ", ") + std::to_string(r.lo);
            continue;
        }
        if (!parts.empty()) parts += " OR ";
        // The open end is tested before BETWEEN because kOpenEnd is -1, and a range from 900 to -1
        // would match no row.
        if (r.hi == kOpenEnd) parts += "event_code >= " + std::to_string(r.lo);
        else parts += "event_code BETWEEN " + std::to_string(r.lo) + " AND " + std::to_string(r.hi);
    }
    if (!singles.empty()) {
        if (!parts.empty()) parts += " OR ";
        parts += "event_code IN (" + singles + ")";
    }
    // The parentheses keep the ORs together: AND binds tighter in SQL, so without them a later
    // term would escape the period and device conditions.
    return "(" + parts + ")";
}

}  // namespace

// The position is an index into the table, so its entries must stay in the order of the
// object-type list. Position 1 gives types 3 and 33; a position outside the table gives no
// condition, like position 0.
std::vector<int> ObjectDevTypes(int position) {
    static const std::vector<int> kTypes[] = {
        {}, {3, 33}, {4, 43}, {1}, {2}, {8}, {9}, {91}, {21}, {10}, {7}, {11}, {12}, {111}, {26}, {28}, {29}, {31},
    };
    if (position < 0 || position >= static_cast<int>(std::size(kTypes))) return {};
    return kTypes[position];
}

CodeSet EventClassCodes(ClassList list, int position) {
    switch (list) {
        case ClassList::Inputs:
            switch (position) {
                case 1: return {{20, 29}};
                case 2: return {{20, 20}};
                case 3: return {{21, 21}, {25, 25}};
                case 4: return {{10, 19}, {200, 200}};
                case 5: return {{10, 10}, {200, 200}};
                case 6: return {{3, 3}, {11, 11}, {133, 133}, {1002, 1002}};
                case 7: return {{0, 9}, {30, kOpenEnd}};
                case 8: return {{3, 3}, {11, 11}, {133, 133}, {1002, 1002}};
                case 9: return {{13, 13}, {110, 113}, {150, 150}, {151, 151}, {1003, 1003}, {1004, 1004}};
                case 10: return {{135, 135}, {136, 136}, {137, 137}, {900, kOpenEnd}};
                default: return {};
            }
        case ClassList::Outputs:
            switch (position) {
                case 1: return {{10, 10}, {11, 11}, {200, 200}};
                case 2: return {{10, 10}, {200, 200}};
                case 3: return {{13, 13}};
                case 4:
                    return {{13, 13},   {100, 100},   {111, 111},  {112, 112}, {113, 113}, {130, 130},
                            {131, 131}, {140, 140},   {141, 141},  {1000, 1000}, {1001, 1001}};
                default: return {};
            }
        // Leaves the outer switch for the one below, which serves the lists that are neither
        // inputs nor outputs.
        case ClassList::Other: break;
    }
    switch (position) {
        case 1: return {{20, 29}};
        case 2: return {{10, 19}, {200, 200}};
        case 3: return {{2, 2}, {3, 3}, {4, 4}, {15, 15}, {30, 30}, {31, 31}, {100, 199}, {900, kOpenEnd}};
        default: return {};
    }
}

// Reads hi the same way as codeCondition, so 5000 belongs to {900, kOpenEnd}. An empty set
// contains no code here, while in SelectEventsSql it means no condition; a caller has to tell the
// two apart.
bool InCodeSet(const CodeSet& set, int code) {
    for (const CodeRange& r : set)
        if (code >= r.lo && (r.hi == kOpenEnd || code <= r.hi)) return true;
    return false;
}

std::optional<std::string> EventsTable(const std::string& dbName) {
    const auto q = db::QuoteIdentifier(dbName);
    if (!q) return std::nullopt;
    return *q + ".`events`";
}

std::string SelectEventsSql(const db::MySql& conn, const std::string& table, const Selection& s) {
    // Mode 0 ignores the period and every other control; any other mode selects by parameters.
    if (s.mode == 0) return select(table) + " WHERE " + newShiftCondition();
    // Both bounds are inclusive, so equal days cover that whole day, and a from later than to
    // matches nothing.
    std::string sql = select(table) + " WHERE event_dt >= " + conn.quote(dayBound(s.from, "00:00:00")) +
                      " AND event_dt <= " + conn.quote(dayBound(s.to, "23:59:59"));
    // The two tests below handle one or two types only; an entry with three would add no condition
    // at all.
    const std::vector<int> types = ObjectDevTypes(s.objectType);
    if (types.size() == 1) sql += " AND dev_type = " + std::to_string(types[0]);
    if (types.size() == 2)
        sql += " AND (dev_type = " + std::to_string(types[0]) + " OR dev_type = " + std::to_string(types[1]) + ")";
    // Address details apply only to positions 1 and 2; values left over from them are ignored for
    // other object types. A part of 0 or less adds no condition.
    if (s.objectType == 1 || s.objectType == 2) {
        if (s.channel > 0) sql += " AND dev_num1 = " + std::to_string(s.channel);
        if (s.block > 0) sql += " AND dev_num2 = " + std::to_string(s.block);
        if (s.io > 0) sql += " AND dev_num3 = " + std::to_string(s.io);
    }
    if (const CodeSet codes = EventClassCodes(s.classList, s.eventClass); !codes.empty())
        sql += " AND " + codeCondition(codes);
    if (s.classList == ClassList::Inputs && s.connectedType > 0)
        sql += " AND out_dev_type = " + std::to_string(s.connectedType);
    return sql;
}

// Ordering before the limit makes the single row the nearest later shift start rather than an
// arbitrary one.
std::string NextShiftSql(const std::string& table, int64_t n) {
    return select(table) + " WHERE " + newShiftCondition() + " AND event_num > " + std::to_string(n) +
           " ORDER BY event_num LIMIT 1";
}

std::string ShiftRowsSql(const std::string& table, int64_t n, std::optional<int64_t> next) {
    // The upper bound is exclusive because event next already belongs to the following shift: 100
    // and 150 load events 100 to 149.
    if (next) return select(table) + " WHERE event_num >= " + std::to_string(n) + " AND event_num < " + std::to_string(*next);
    return select(table) + " WHERE event_num > " + std::to_string(n);
}

std::string CommentUpdateSql(const db::MySql& conn, const std::string& table, CommentColumn column,
                             const std::string& text, int64_t ecnt, bool onlyWhereEmpty) {
    const char* name = column == CommentColumn::Reason ? "comment1" : "comment2";
    std::string sql = "UPDATE " + table + " SET " + name + " = " + conn.quote(text) +
                      " WHERE event_num = " + std::to_string(ecnt);
    // Testing for emptiness within the UPDATE itself leaves no gap between check and write, so a
    // comment stored meanwhile is kept and the statement then changes no row.
    if (onlyWhereEmpty) sql += std::string(" AND ") + name + " = ''";
    return sql;
}

}  // namespace kavox::wardlog
