// The MySQL `events` table: the permanent journal of the complex, one per journal database.
// 18 columns in this order; the server numbers rows itself (event_num has no auto-increment).
// Created utf8mb4 so every name the operators type is stored intact.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavox::journal {

inline constexpr int kEventsColumnCount = 18;

// "CREATE TABLE IF NOT EXISTS `<db>`.events(...)" with the columns, the primary key and the nine
// indexes; nullopt when the database name cannot be an identifier.
std::optional<std::string> createEventsTableSql(std::string_view dbName);

}  // namespace kavox::journal
