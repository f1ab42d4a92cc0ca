// The first remote-test frame of a version-1 block line, sent once when its port opens.
#pragma once

#include "server/tables/darvosys.h"

#include <array>

namespace kavox::startup {

// 9 bytes: 0xC0, then per channel c (0..3) two bytes: bit b (1..7) of byte 1 + 2c for block b,
// bit b (0..7) of byte 2 + 2c for block 8 + b. Blocks after the 15th have no bit; a channel that
// is not present gives two zero bytes.
std::array<int, 9> FirstRemoteTestFrame(const kavox::tables::TDarvoSys& darvo);

}  // namespace kavox::startup
