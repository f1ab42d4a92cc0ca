/*
 * Defines a DiagOnScreen that answers true to every caller.
 */
#include "tests/server/diag/diagscreen.h"

bool kavox::testsupport::DiagOnScreen() { return true; }
