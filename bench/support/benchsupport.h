// What the benchmarks share: the object tree of the largest complex, the time since a start and
// the process's resident size.
#pragma once

#include "inifile.h"

#include <chrono>

namespace kavox::bench {

// Writes the object tree of the largest complex the tables hold into ini, with [TREE] Count:
// every Kavo line (COM port N) with a sensor at each address, every block-line channel with all
// its blocks and, on each, every input and both output groups. With described, every object also
// has a description and a place. Returns the number of objects.
int writeLargestTree(IniFile& ini, bool described);

// Milliseconds since t0 on the steady clock.
double msSince(std::chrono::steady_clock::time_point t0);

// The resident size of this process in KiB (VmRSS); -1 when it cannot be read.
long residentKiB();

}  // namespace kavox::bench
