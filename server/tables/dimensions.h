// The device tables' fixed dimensions live with the kavox.ini model, whose address check uses them.
#pragma once

#include "common/kavoxini/dimensions.h"
