// Client slots of one TCP server socket: a fixed table of 1000 `TNetClient` records, one per
// connected client, found by the connection's handle in constant time (an index kept beside the
// table; slots are taken and freed only through take, release and Clear).
//
// The handle is a number the owning server gives each connection (never 0, never reused while
// the process runs), not the file descriptor: descriptor 0 is a valid descriptor on Linux, and
// 0 means "free slot" here.
#pragma once

#include <cstdint>
#include <unordered_map>

namespace kavox::net {

struct TNetClient {
    int32_t Counter = 0;      // keep-alive ticks since the client last sent keepalive or a command
    bool Subscribed = false;  // the client receives pushed packets
    int32_t Socket = 0;       // connection handle; 0 = free slot

    void Clear() {
        Counter = 0;
        Subscribed = false;
        Socket = 0;
    }
    bool IsSocket(int32_t handle) const { return Socket == handle; }
    void SetSocket(int32_t handle) { Socket = handle; }
    bool IsFree() const { return Socket == 0; }
};

class TiNetSys {
public:
    static constexpr int kSlotCount = 1000;

    TiNetSys() { Clear(); }
    // Frees all 1000 slots.
    void Clear();

    // Index of the first free slot (lowest index), -1 when all are taken.
    int findFree() const;
    // Index of the first slot holding handle, -1 when none does (handle 0 is never found).
    int findSocket(int32_t handle) const;
    // The slot holding handle, or nullptr.
    TNetClient* slotOf(int32_t handle);
    // Takes the first free slot for handle with Counter 0 and unsubscribed; -1 when none is free.
    int take(int32_t handle);
    // Frees the first slot holding handle; false when none did.
    bool release(int32_t handle);
    // Number of taken slots.
    int used() const;

    TNetClient Slot[kSlotCount];

private:
    std::unordered_map<int32_t, int> index_;  // handle -> its (first) slot
};

}  // namespace kavox::net
