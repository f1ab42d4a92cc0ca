#include "journal/devicelookup.h"

#include <bit>

#include "tables/tables.h"

namespace kavox::journal {

using namespace wardcore::tables;

namespace {

bool in(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Element e of a Kavo line device: full facts.
ElementInfo kavoElement(const TKavo_KoncentratorDev& d, int e) {
    ElementInfo i;
    if (!in(e, 0, kKavoElements - 1)) return i;
    i.nodeIndex = d.NodeIndex[e];
    i.lat = d.Lat[e];
    i.lon = d.Lon[e];
    i.description = d.Description[e];
    i.controlled = d.Controlled[e];
    i.tordalFlag = d.TordalFlag[e];
    i.linkEventDone = d.LastElemFlag[e];
    return i;
}

ElementInfo nodeOnly(int nodeIndex) {
    ElementInfo i;
    i.nodeIndex = nodeIndex;
    return i;
}

// A section or unit record: latitude and longitude are kept in its two 64-bit Extra values.
ElementInfo ddElement(const TDd& d) {
    ElementInfo i;
    i.nodeIndex = d.NodeIndex;
    i.lat = std::bit_cast<double>(d.Extra[0]);
    i.lon = std::bit_cast<double>(d.Extra[1]);
    i.description = d.Text;
    i.controlled = d.Controlled;
    return i;
}

ElementInfo sdElement(const TDarvoBl& bl, int input) {
    const TDarvoSd& sd = bl.Sd[input - 1];
    ElementInfo i;
    i.nodeIndex = sd.NodeIndex;
    i.lat = sd.Lat;
    i.lon = sd.Lon;
    i.description = sd.Description;
    i.controlled = sd.Controlled;
    if (sd.ConnectBlock) {
        i.callInput = true;
        i.inputState = sd.State;
        // Call inputs 4..6 pair with outputs 1..3; an input 1..3 has no paired output and is
        // taken with output state 0.
        i.outputState = in(input, 4, 6) ? bl.Iu[input - 4].State : 0;
    }
    return i;
}

int unitIndex(int num2, int extra) { return (num2 % 100) + (num2 > 299 ? extra : 0); }

ElementInfo fromUnits(const std::vector<TDd>& v, int index) {
    if (index < 0 || index >= static_cast<int>(v.size())) return {};
    return ddElement(v[static_cast<std::size_t>(index)]);
}

ElementInfo fromUnits(const std::vector<TAlarmUnit>& v, int index) {
    if (index < 0 || index >= static_cast<int>(v.size())) return {};
    const TAlarmUnit& u = v[static_cast<std::size_t>(index)];
    ElementInfo i;
    i.nodeIndex = u.NodeIndex;
    i.lat = u.Lat;
    i.lon = u.Lon;
    i.description = u.Description;
    i.controlled = u.Controlled;
    return i;
}

}  // namespace

ElementInfo TablesLookup::element(BlockForm form, int type, int num1, int num2, int num3) const {
    if (form == BlockForm::Udp) return udpElement(type, num1, num2, num3);
    if (form == BlockForm::Dated) {
        // The dated form knows only these types.
        static constexpr int kKnown[] = {1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 21, 26, 28, 29, 31, 91, 111};
        bool known = false;
        for (int k : kKnown) known |= k == type;
        if (!known) return {};
    }
    const bool kavoAddr = in(num3, 1, kKavoLines) && in(num1, 1, kKavoAddresses);
    const bool blockAddr = in(num1, 1, kUlmenChannels) && in(num2, 1, kUlmenBlocks);
    switch (type) {
        case 1: case 8: case 9: case 26: case 29: case 91: case 111:
            if (!kavoAddr) return {};
            return kavoElement(t_.KavoSys->Dev[num3 - 1][num1 - 1], 0);
        case 2: case 21: case 10:
            if (!kavoAddr) return {};
            return kavoElement(t_.KavoSys->Dev[num3 - 1][num1 - 1], num2 - 1);
        case 11:
            if (!in(num3, 1, kKavoLines) || !in(num2, 1, 8)) return {};
            return kavoElement(t_.KavoSys->Dev[num3 - 1][kPemoAddressIndex], num2 - 1);
        case 12:
            if (!in(num3, 1, kKavoLines) || !in(num2, 1, 4)) return {};
            return nodeOnly(t_.KavoSys->Dev[num3 - 1][kPemoAddressIndex].NodeIndex[8 + num2 - 1]);
        case 27: case 30:
            if (!kavoAddr || form == BlockForm::Dated) return {};
            return fromUnits(t_.KavoSys->Dev[num3 - 1][num1 - 1].Sections, num2 / 100 - 1);
        case 28:
            if (!kavoAddr) return {};
            return fromUnits(t_.KavoSys->Dev[num3 - 1][num1 - 1].Units, unitIndex(num2, 26));
        case 31:
            if (!kavoAddr) return {};
            return fromUnits(t_.KavoSys->Dev[num3 - 1][num1 - 1].Units, unitIndex(num2, 100));
        case 3:
            if (!blockAddr || !in(num3, 1, kUlmenInputs)) return {};
            return sdElement(t_.DarvoSys->Kanal[num1 - 1].Bl[num2 - 1], num3);
        case 33:
            if (!blockAddr || !in(num3, 1, kUlmenInputs) || form == BlockForm::Dated) return {};
            return sdElement(t_.DarvoSys2->Bl[num1 - 1][num2 - 1], num3);
        case 4:
            if (!blockAddr || !in(num3, 1, kUlmenOutputs)) return {};
            return nodeOnly(t_.DarvoSys->Kanal[num1 - 1].Bl[num2 - 1].Iu[num3 - 1].NodeIndex);
        case 43: {
            if (!blockAddr || !in(num3, 1, 2 * kUlmenOutputs) || form == BlockForm::Values ||
                form == BlockForm::Queue || form == BlockForm::Dated)
                return {};
            const TDarvoBl& bl = t_.DarvoSys2->Bl[num1 - 1][num2 - 1];
            return nodeOnly(num3 <= 3 ? bl.Iu[num3 - 1].NodeIndex : bl.Iu2[num3 - 4].NodeIndex);
        }
        case 7:
            if (!in(num1, 1, kAdamModules) || !in(num2, 0, kAdamRelays - 1)) return {};
            return nodeOnly(t_.Adam4068Sys->Module[num1 - 1].NodeIndex[num2]);
        default: return {};
    }
}

ElementInfo TablesLookup::udpElement(int type, int num1, int num2, int num3) const {
    // Zero-based: line num3, device num1 (the Pemo-IP block is device 100), element num2.
    if (!in(num3, 0, kUdpLines - 1)) return {};
    const auto& line = t_.Kavo2Sys->Line[num3];
    const bool devOk = in(num1, 0, kKavoAddresses - 1);
    switch (type) {
        case 1: case 111: case 26: case 29:
            return devOk ? fromUnits(line.Dev[num1].Inputs, 0) : ElementInfo{};
        case 10: case 11:
            return devOk ? fromUnits(line.Dev[num1].Inputs, num2) : ElementInfo{};
        case 12: return fromUnits(line.Dev[kPemoAddressIndex].Outputs, num2);
        case 27: case 30:
            return devOk ? fromUnits(line.Dev[num1].Sections, num2 / 100 - 1) : ElementInfo{};
        case 28: return devOk ? fromUnits(line.Dev[num1].Units, unitIndex(num2, 26)) : ElementInfo{};
        case 31: return devOk ? fromUnits(line.Dev[num1].Units, unitIndex(num2, 100)) : ElementInfo{};
        default: return {};
    }
}

int TablesLookup::level(int id) const {
    if (id < 0 || id >= nodeCount_()) return 0;
    return levelOf_(id);
}

std::optional<std::pair<int, int>> TablesLookup::alarmTransferKeys(int type, int num1, int num2, int num3) const {
    if (!in(num1, 1, kUlmenChannels) || !in(num2, 1, kUlmenBlocks) || !in(num3, 1, kUlmenInputs)) return std::nullopt;
    if (type == 3) {
        const TDarvoSd& sd = t_.DarvoSys->Kanal[num1 - 1].Bl[num2 - 1].Sd[num3 - 1];
        return std::make_pair(sd.PindarKk, sd.PindarNn);
    }
    if (type == 33) {
        const TDarvoSd& sd = t_.DarvoSys2->Bl[num1 - 1][num2 - 1].Sd[num3 - 1];
        return std::make_pair(sd.PindarKk, sd.PindarNn);
    }
    return std::nullopt;
}

UdpLineInfo TablesLookup::udpLine(int line) const {
    if (!in(line, 0, kUdpLines - 1)) return {};
    const auto& l = t_.Kavo2Sys->Line[line];
    return {l.Host, l.Port};
}

}  // namespace kavox::journal
