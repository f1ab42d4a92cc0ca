/*
 * Keeps the TV-output image consistent as points are switched, and resets the relay tables.
 * SetOutput and OutputOn both go through locate, so they agree on where a point sits.
 */
#include "server/tables/auxsys.h"

namespace kavox::tables {
namespace {

// Byte index and bit of point n (1..480); false outside.
bool locate(int n, int& byte, int& bit) {
    if (n < 1 || n > kVoskelPoints) return false;
    const int b = n - 1;
    // Point 125 has b = 124, so byte = 1 * 32 + 4 / 4 + 2 = 35 and bit = 0.
    byte = (b / 120) * 32 + (b % 120) / 4 + 2;
    bit = b % 4;
    return true;
}

}  // namespace

int TVoskelSys::SetOutput(int n, bool on) {
    int byte = 0, bit = 0;
    if (!locate(n, byte, bit)) return 0;
    uint8_t v = Image[byte];
    if (on) v |= static_cast<uint8_t>(1u << bit);
    else v &= static_cast<uint8_t>(~(1u << bit));
    // Bit 7 follows the low four bits: clearing bit 0 of 0x81 leaves 0x80, whose low bits are
    // empty, so the byte becomes 0.
    v = (v & 0x0F) ? static_cast<uint8_t>(v | 0x80) : 0;
    Image[byte] = v;
    return v & 0x0F;
}

int TVoskelSys::OutputOn(int n) const {
    int byte = 0, bit = 0;
    if (!locate(n, byte, bit)) return 0;
    return (Image[byte] >> bit) & 1;
}

void TAdam4068Module::Clear() {
    RelayPresent.fill(false);
    State.fill(0);
    EventState.fill(-1);
    Polled.fill(-1);
    PrevPolled.fill(-1);
    Command.fill(0);
    AutoOff.fill(0);
    NodeIndex.fill(0);
}

void TAdam4068Sys::Clear() {
    ModuleList.fill(0);
    MissCount.fill(0);
    for (auto& m : Module) m.Clear();
}

int AutoOffSeconds(int code) {
    static constexpr int kSeconds[] = {0, 5, 10, 30, 60, 300, 600, 1200, 1800, 3600};
    if (code >= 0 && code <= 9) return kSeconds[code];
    return 5;
}

}  // namespace kavox::tables
