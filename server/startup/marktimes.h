// Shut-down's write-back of the guard-tour marks: the ten mark keys of every object go into the
// Obj_%d section it was read from. The file is read again as it stands on disk at close, so a
// change made to it while the server ran is kept, and is rewritten whole (temporary file +
// rename) only when a mark value differs.
#pragma once

#include "server/config/objecttree.h"

#include <string>

namespace kavox::startup {

// SaveMarkTimes: returns 1 when the file holds every mark afterwards (rewritten, or already
// equal), 0 when it could not be read, is not a configuration, or could not be written (the old
// file is then untouched). Only sections the file has are written; nodes without a section (the
// root) and sections missing from the file are skipped, so no section is ever added.
int SaveMarkTimes(const std::string& kavoxIniPath, const kavox::config::ObjectTreeModel& tree);

}  // namespace kavox::startup
