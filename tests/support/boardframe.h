// A display-board frame as the tests write it by hand from the wire layout, for the server's
// tests (what the program must send) and the simulator's (what a board must take):
//   E0 00 addr 00 00 1B hsum L data[27] dsum 00
// L = low byte of the 16-bit sum of bytes 0..5, hsum = (high byte + L) mod 256, dsum = sum of
// the data bytes mod 256. headerSumFault is added to hsum (a frame a board must drop).
#pragma once

#include <cstdint>
#include <vector>

namespace kavox::testsupport {

inline std::vector<uint8_t> BoardFrameBytes(uint8_t addr, const std::vector<uint8_t>& data, int headerSumFault = 0) {
    std::vector<uint8_t> f{0xE0, 0x00, addr, 0x00, 0x00, 0x1B};
    unsigned s = 0;
    for (uint8_t b : f)
        s += b;
    f.push_back(static_cast<uint8_t>((s >> 8) + (s & 0xFF) + headerSumFault));
    f.push_back(static_cast<uint8_t>(s & 0xFF));
    unsigned d = 0;
    for (uint8_t b : data) {
        f.push_back(b);
        d += b;
    }
    f.push_back(static_cast<uint8_t>(d));
    f.push_back(0);
    return f;
}

}  // namespace kavox::testsupport
