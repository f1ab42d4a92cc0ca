#include "server/startup/alarmreset.h"

#include "server/journal/eventtexts.h"

#include <string>

namespace kavox::startup {

bool AcknowledgeShiftRows(kavox::journal::ShiftTable& table, bool reasonRequired, bool measureRequired) {
    if (!table.isOpen()) return false;
    table.flush();
    // A row misses a required comment when its code is comment-bound and a required field is
    // empty; only those rows stay unacknowledged.
    std::string missing = "0";
    if (reasonRequired) missing += " OR Comment IS NULL OR Comment=''";
    if (measureRequired) missing += " OR Comment2 IS NULL OR Comment2=''";
    const std::string blocked = "(Type IN (" + kavox::journal::commentBoundSqlList() + ") AND (" + missing + "))";
    auto& db = table.database();
    db.exec("UPDATE Today SET Flag=1 WHERE (Flag IS NULL OR Flag=0) AND NOT " + blocked);
    auto count = db.prepare("SELECT COUNT(*) FROM Today WHERE (Flag IS NULL OR Flag=0) AND " + blocked);
    return count.step() && count.columnInt64(0) > 0;
}

}  // namespace kavox::startup
