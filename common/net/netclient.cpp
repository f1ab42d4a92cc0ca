/*
 * Keeps a slot table and a hash index from handle to slot in step. Taking and releasing update
 * both, so a lookup by handle needs no scan, while finding a free slot and counting walk the
 * table.
 */
#include "common/net/netclient.h"

namespace kavox::net {

void TiNetSys::Clear() {
    for (auto& s : Slot) s.Clear();
    index_.clear();
}

int TiNetSys::findFree() const {
    for (int i = 0; i < kSlotCount; ++i)
        if (Slot[i].IsFree()) return i;
    return -1;
}

int TiNetSys::findSocket(int32_t handle) const {
    if (handle == 0) return -1;
    const auto it = index_.find(handle);
    return it == index_.end() ? -1 : it->second;
}

TNetClient* TiNetSys::slotOf(int32_t handle) {
    const int i = findSocket(handle);
    return i < 0 ? nullptr : &Slot[i];
}

int TiNetSys::take(int32_t handle) {
    const int i = findFree();
    if (i < 0 || handle == 0) return -1;
    Slot[i].Clear();
    Slot[i].SetSocket(handle);
    // A handle taken twice is found at its first slot.
    const auto [it, added] = index_.emplace(handle, i);
    // If handle 7 sits in slot 5 and is taken again in freed slot 2, the index moves to 2; release
    // searches only upward from the indexed slot.
    if (!added && i < it->second) it->second = i;
    return i;
}

bool TiNetSys::release(int32_t handle) {
    const int i = findSocket(handle);
    if (i < 0) return false;
    Slot[i].Clear();
    // Must come before the emplace below, which leaves an existing entry unchanged.
    index_.erase(handle);
    // A handle taken twice is then found at its next slot.
    for (int j = i + 1; j < kSlotCount; ++j)
        if (Slot[j].IsSocket(handle)) {
            index_.emplace(handle, j);
            break;
        }
    return true;
}

int TiNetSys::used() const {
    int n = 0;
    for (const auto& s : Slot) n += s.IsFree() ? 0 : 1;
    return n;
}

}  // namespace kavox::net
