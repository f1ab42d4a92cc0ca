// What the benchmarks share: the object tree of the largest complex, the time since a start and
// the process's resident size.
#pragma once

#include "common/inifile.h"

#include <chrono>
#include <string>

namespace kavox::bench {

// Writes the object tree of the largest complex the tables hold into ini, with [TREE] Count:
// every Kavo line (COM port N) with a sensor at each address, every block-line channel with all
// its blocks and, on each, every input and both output groups. With described, every object also
// has a description and a place. Returns the number of objects.
int writeLargestTree(IniFile& ini, bool described);

// Writes the kavox.ini of the largest complex to path (Windows-1251): the described tree of
// writeLargestTree, 256 Kavo lines, four block-line channels and 1000 operators. Returns the
// number of objects.
int writeLargestComplex(const std::string& path);

// Milliseconds since t0 on the steady clock.
double msSince(std::chrono::steady_clock::time_point t0);

// The resident size of this process in KiB (VmRSS); -1 when it cannot be read.
long residentKiB();

}  // namespace kavox::bench
