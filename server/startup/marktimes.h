// Shut-down's write-back of the guard-tour marks: the ten mark keys of every object go into the
// Obj_%d section it was read from, and kavox.ini is rewritten whole (temporary file + rename).
#pragma once

#include "config/objecttree.h"

#include <string>

namespace wardcore::startup {

// SaveMarkTimes: returns 1 when the file was rewritten, 0 when it could not be read or written
// (the old file is then untouched). Nodes without a section (the root) are skipped.
int SaveMarkTimes(const std::string& kavoxIniPath, const wardcore::config::ObjectTreeModel& tree);

}  // namespace wardcore::startup
