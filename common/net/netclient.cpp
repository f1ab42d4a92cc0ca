#include "net/netclient.h"

namespace kavox::net {

void TiNetSys::Clear() {
    for (auto& s : Slot) s.Clear();
}

int TiNetSys::findFree() const {
    for (int i = 0; i < kSlotCount; ++i)
        if (Slot[i].IsFree()) return i;
    return -1;
}

int TiNetSys::findSocket(int32_t handle) const {
    if (handle == 0) return -1;
    for (int i = 0; i < kSlotCount; ++i)
        if (Slot[i].IsSocket(handle)) return i;
    return -1;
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
    return i;
}

bool TiNetSys::release(int32_t handle) {
    TNetClient* s = slotOf(handle);
    if (!s) return false;
    s->Clear();
    return true;
}

int TiNetSys::used() const {
    int n = 0;
    for (const auto& s : Slot) n += s.IsFree() ? 0 : 1;
    return n;
}

}  // namespace kavox::net
