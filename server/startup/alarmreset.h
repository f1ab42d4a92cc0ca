// The alarm reset's work on the local shift table: every unacknowledged row is acknowledged,
// except rows of the comment-bound codes that miss a reason or a measure the settings require.
#pragma once

#include "server/journal/shifttable.h"

namespace kavox::startup {

// Acknowledges the rows and returns true when a row stays unacknowledged for a missing required
// comment (UnprocessedEvents). A closed table acknowledges nothing and returns false.
bool AcknowledgeShiftRows(kavox::journal::ShiftTable& table, bool reasonRequired, bool measureRequired);

}  // namespace kavox::startup
