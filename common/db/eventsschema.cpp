/*
 * Builds the statement that creates the journal table in a given database; it only returns the
 * text, and the caller has to run it.
 */
#include "common/db/eventsschema.h"

#include "common/db/mysqlconn.h"

namespace kavox::journal {

std::optional<std::string> createEventsTableSql(std::string_view dbName) {
    const auto db = db::QuoteIdentifier(dbName);
    // An empty name or one with a NUL byte stops here; a backquote is doubled instead, so a`b
    // yields `a``b`.events.
    if (!db) return std::nullopt;
    // The table name carries its database, so the connection needs no default one. IF NOT EXISTS
    // leaves an existing table as it is, even with other columns, so success does not prove that
    // the layout matches this list.
    return "CREATE TABLE IF NOT EXISTS " + *db +
           ".events("
           "event_num INT UNSIGNED NOT NULL, "
           "event_dt DATETIME NOT NULL, "
           "event_code INT UNSIGNED DEFAULT '0', "
           "event_name VARCHAR(30) DEFAULT '', "
           "dev_type INT UNSIGNED DEFAULT '0', "
           "dev_num1 INT UNSIGNED DEFAULT '0', "
           "dev_num2 INT UNSIGNED DEFAULT '0', "
           "dev_num3 INT UNSIGNED DEFAULT '0', "
           "dev_name VARCHAR(25) DEFAULT '', "
           "comment1 VARCHAR(25) DEFAULT '', "
           "comment2 VARCHAR(25) DEFAULT '', "
           "local_operator_fn VARCHAR(15) DEFAULT '', "
           "local_operator_n1 VARCHAR(15) DEFAULT '', "
           "local_operator_n2 VARCHAR(15) DEFAULT '', "
           "client_operator_fn VARCHAR(15) DEFAULT '', "
           "client_operator_n1 VARCHAR(15) DEFAULT '', "
           "client_operator_n2 VARCHAR(15) DEFAULT '', "
           "out_dev_type INT UNSIGNED DEFAULT '0', "
           "PRIMARY KEY(event_num), "
           "INDEX(event_dt), INDEX(event_code), INDEX(dev_num1), INDEX(dev_num2), INDEX(dev_num3), "
           "INDEX(dev_type, dev_num1, dev_num2, dev_num3), "
           "INDEX(out_dev_type, dev_type, dev_num1, dev_num2, dev_num3), "
           "INDEX(local_operator_fn, local_operator_n1, local_operator_n2), "
           "INDEX(client_operator_fn, client_operator_n1, client_operator_n2)"
           ") CHARACTER SET utf8mb4";
}

}  // namespace kavox::journal
