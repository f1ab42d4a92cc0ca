/*
 * Folds the present blocks of each present channel into a fixed nine-value frame.
 */
#include "server/startup/ulmenframe.h"

namespace kavox::startup {

std::array<int, 9> FirstRemoteTestFrame(const kavox::tables::TDarvoSys& darvo) {
    std::array<int, 9> frame{};
    frame[0] = 0xC0;
    for (int c = 0; c < kavox::tables::kUlmenChannels; ++c) {
        const auto& k = darvo.Kanal[c];
        if (!k.Present) continue;
        for (int block = 1; block <= 15 && block <= static_cast<int>(k.Bl.size()); ++block) {
            if (!k.Bl[block - 1].Present) continue;
            // Block 9 of channel index 1 sets bit 1 of frame[4], because 2 + 2 * 1 = 4 and 9 - 8 =
            // 1.
            if (block <= 7)
                frame[1 + 2 * c] |= 1 << block;
            else
                frame[2 + 2 * c] |= 1 << (block - 8);
        }
    }
    return frame;
}

}  // namespace kavox::startup
