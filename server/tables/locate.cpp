/*
 * Resolves a table entry to a pointer into the device tables, or to nullptr when it does not fit.
 * The device and block lookups check table kind, line and device number; the record lookups build
 * on them and then check the index. The public functions come in pairs, const and non-const, over
 * one template. Nothing is locked or created here, and the Present flags are not looked at, so a
 * found record may still be unconfigured.
 */
#include "server/tables/locate.h"

#include <type_traits>

namespace kavox::tables {
namespace {

// Both bounds are included.
bool in(int v, int lo, int hi) {
    return v >= lo && v <= hi;
}

// Tables is the const or the plain DeviceTables. The result points to a non-const device in both
// cases, since a const unique_ptr still gives write access to what it owns; the const comes from
// the return type of the public function.
template <class Tables>
auto kavoDevice(Tables& t, const TableEntry& at) -> decltype(&t.KavoSys->Dev[0][0]) {
    switch (at.table) {
        case Table::KavoElement:
        case Table::PemoInput:
        case Table::PemoOutput:
        case Table::KavoSection:
        case Table::KavoUnit:
            break;
        default:
            return nullptr;
    }
    // The element index is not checked here, so a caller must check it before using the
    // per-element arrays.
    if (!in(at.line, 0, kKavoLines - 1) || !in(at.device, 0, kKavoAddresses - 1)) return nullptr;
    return &t.KavoSys->Dev[static_cast<std::size_t>(at.line)][static_cast<std::size_t>(at.device)];
}

// An empty array gives an upper bound of -1, so even index 0 yields nullptr. The pointer is good
// only until the array is resized.
template <class Vector>
auto recordOf(Vector& v, int index) -> decltype(&v[0]) {
    return in(index, 0, static_cast<int>(v.size()) - 1) ? &v[static_cast<std::size_t>(index)] : nullptr;
}

template <class Tables>
auto kavoDd(Tables& t, const TableEntry& at) -> decltype(&t.KavoSys->Dev[0][0].Units[0]) {
    auto* d = kavoDevice(t, at);
    if (!d) return nullptr;
    if (at.table == Table::KavoSection) return recordOf(d->Sections, at.index);
    if (at.table == Table::KavoUnit) return recordOf(d->Units, at.index);
    return nullptr;
}

// DarvoSys and DarvoSys2 hold the same block type, so one return type serves both branches.
template <class Tables>
auto block(Tables& t, const TableEntry& at) -> decltype(&t.DarvoSys2->Bl[0][0]) {
    if (!in(at.line, 0, kUlmenChannels - 1) || !in(at.device, 0, kUlmenBlocks - 1)) return nullptr;
    const auto c = static_cast<std::size_t>(at.line), b = static_cast<std::size_t>(at.device);
    switch (at.table) {
        case Table::BlockInput:
        case Table::BlockOutput:
        case Table::CameraGroup:
            return &t.DarvoSys->Kanal[c].Bl[b];
        case Table::BlockInput2:
        case Table::BlockOutput2:
            return &t.DarvoSys2->Bl[c][b];
        default:
            return nullptr;
    }
}

template <class Tables>
auto blockSd(Tables& t, const TableEntry& at) -> decltype(&t.DarvoSys2->Bl[0][0].Sd[0]) {
    // block() also accepts output entries, whose index would otherwise be applied to the input
    // array.
    if (at.table != Table::BlockInput && at.table != Table::BlockInput2) return nullptr;
    auto* bl = block(t, at);
    return bl && in(at.index, 0, kUlmenInputs - 1) ? &bl->Sd[static_cast<std::size_t>(at.index)] : nullptr;
}

template <class Tables>
auto blockIu(Tables& t, const TableEntry& at) -> decltype(&t.DarvoSys2->Bl[0][0].Iu[0]) {
    if (at.table != Table::BlockOutput && at.table != Table::CameraGroup && at.table != Table::BlockOutput2)
        return nullptr;
    auto* bl = block(t, at);
    if (!bl || !in(at.index, 0, kUlmenOutputs - 1)) return nullptr;
    // secondGroup counts only for BlockOutput2; for the other output tables it is ignored and Iu
    // is used.
    auto& group = at.table == Table::BlockOutput2 && at.secondGroup ? bl->Iu2 : bl->Iu;
    return &group[static_cast<std::size_t>(at.index)];
}

template <class Tables>
auto udpDevice(Tables& t, const TableEntry& at) -> decltype(&t.Kavo2Sys->Line[0].Dev[0]) {
    switch (at.table) {
        case Table::UdpInput:
        case Table::UdpOutput:
        case Table::UdpSection:
        case Table::UdpUnit:
            break;
        default:
            return nullptr;
    }
    if (!in(at.line, 0, kUdpLines - 1) || !in(at.device, 0, kKavoAddresses - 1)) return nullptr;
    // Once the poll threads run, the caller must hold the line's Lock while it uses the device or
    // its records.
    return &t.Kavo2Sys->Line[static_cast<std::size_t>(at.line)].Dev[static_cast<std::size_t>(at.device)];
}

template <class Tables>
auto udpRecord(Tables& t, const TableEntry& at) -> decltype(&t.Kavo2Sys->Line[0].Dev[0].Inputs[0]) {
    auto* d = udpDevice(t, at);
    if (!d) return nullptr;
    switch (at.table) {
        case Table::UdpInput:
            return recordOf(d->Inputs, at.index);
        case Table::UdpOutput:
            return recordOf(d->Outputs, at.index);
        case Table::UdpSection:
            return recordOf(d->Sections, at.index);
        // udpDevice() has turned away the other tables by now, so only UdpUnit gets here.
        default:
            return recordOf(d->Units, at.index);
    }
}

}  // namespace

TKavo_KoncentratorDev* KavoDevice(DeviceTables& t, const TableEntry& at) {
    return kavoDevice(t, at);
}
const TKavo_KoncentratorDev* KavoDevice(const DeviceTables& t, const TableEntry& at) {
    return kavoDevice(t, at);
}
TDd* KavoDd(DeviceTables& t, const TableEntry& at) {
    return kavoDd(t, at);
}
const TDd* KavoDd(const DeviceTables& t, const TableEntry& at) {
    return kavoDd(t, at);
}
TDarvoBl* Block(DeviceTables& t, const TableEntry& at) {
    return block(t, at);
}
const TDarvoBl* Block(const DeviceTables& t, const TableEntry& at) {
    return block(t, at);
}
TDarvoSd* BlockSd(DeviceTables& t, const TableEntry& at) {
    return blockSd(t, at);
}
const TDarvoSd* BlockSd(const DeviceTables& t, const TableEntry& at) {
    return blockSd(t, at);
}
TDarvoIu* BlockIu(DeviceTables& t, const TableEntry& at) {
    return blockIu(t, at);
}
const TDarvoIu* BlockIu(const DeviceTables& t, const TableEntry& at) {
    return blockIu(t, at);
}
TKavo2Dev* UdpDevice(DeviceTables& t, const TableEntry& at) {
    return udpDevice(t, at);
}
const TKavo2Dev* UdpDevice(const DeviceTables& t, const TableEntry& at) {
    return udpDevice(t, at);
}
TAlarmUnit* UdpRecord(DeviceTables& t, const TableEntry& at) {
    return udpRecord(t, at);
}
const TAlarmUnit* UdpRecord(const DeviceTables& t, const TableEntry& at) {
    return udpRecord(t, at);
}

}  // namespace kavox::tables
