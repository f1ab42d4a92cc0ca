/*
 * Supplies the pieces of the journal database check without connecting itself: the first missing
 * setting, the text of a connect failure, the query on `events` and the verdict on its fields. The
 * functions share no state; the caller runs the query and passes the field list on.
 */
#include "server/startup/journalcheck.h"

#include <array>
#include <string_view>

namespace kavox::startup {
namespace {

struct Column {
    std::string_view name;
    unsigned type;
};

using kavox::db::kMySqlTypeDateTime;
using kavox::db::kMySqlTypeLong;
using kavox::db::kMySqlTypeVarString;

// The order is part of the check, since fields are compared by position; a column added to the
// table needs its entry at the same place here.
constexpr std::array<Column, 18> kEventsColumns{{
    {"event_num", kMySqlTypeLong},
    {"event_dt", kMySqlTypeDateTime},
    {"event_code", kMySqlTypeLong},
    {"event_name", kMySqlTypeVarString},
    {"dev_type", kMySqlTypeLong},
    {"dev_num1", kMySqlTypeLong},
    {"dev_num2", kMySqlTypeLong},
    {"dev_num3", kMySqlTypeLong},
    {"dev_name", kMySqlTypeVarString},
    {"comment1", kMySqlTypeVarString},
    {"comment2", kMySqlTypeVarString},
    {"local_operator_fn", kMySqlTypeVarString},
    {"local_operator_n1", kMySqlTypeVarString},
    {"local_operator_n2", kMySqlTypeVarString},
    {"client_operator_fn", kMySqlTypeVarString},
    {"client_operator_n1", kMySqlTypeVarString},
    {"client_operator_n2", kMySqlTypeVarString},
    {"out_dev_type", kMySqlTypeLong},
}};

}  // namespace

int FirstMissingDbSetting(const std::string& dbName, const std::string& host, const std::string& login,
                          const std::string& password) {
    // The first empty setting decides: with host and password both empty the result is 2.
    if (dbName.empty()) return 1;
    if (host.empty()) return 2;
    if (login.empty()) return 3;
    if (password.empty()) return 4;
    return 0;
}

std::string ConnectFailureText(const std::string& infoStr2, const std::string& infoStr3, unsigned errorNumber,
                               const std::string& infoStr4, const std::string& errorText) {
    return infoStr2 + "!\n " + infoStr3 + ":" + std::to_string(errorNumber) + "\n " + infoStr4 + ":" + errorText;
}

std::optional<std::string> StructureQuery(const std::string& dbName) {
    // The name becomes part of the SQL text, so one that cannot be quoted yields no query at all.
    const auto db = kavox::db::QuoteIdentifier(dbName);
    if (!db) return std::nullopt;
    return "SELECT * FROM " + *db + ".events WHERE event_num=0";
}

bool EventsStructureMatches(const std::vector<kavox::db::MySqlField>& fields) {
    // Equal sizes also keep the index into kEventsColumns within bounds below.
    if (fields.size() != kEventsColumns.size()) return false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name != kEventsColumns[i].name || fields[i].type != kEventsColumns[i].type) return false;
    }
    return true;
}

}  // namespace kavox::startup
