#include "server/journal/devicelookup.h"

#include <bit>

#include "common/objecttypes.h"
#include "server/tables/locate.h"

namespace kavox::journal {

using namespace kavox::tables;
using kavox::ObjectType;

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

ElementInfo alarmUnitElement(const TAlarmUnit* u) {
    if (!u) return {};
    ElementInfo i;
    i.nodeIndex = u->NodeIndex;
    i.lat = u->Lat;
    i.lon = u->Lon;
    i.description = u->Description;
    i.controlled = u->Controlled;
    return i;
}

// The types each recorder variant knows: the dated form only a fixed set, the values and queue
// forms all but the outputs of a version-2 block.
bool formKnows(BlockForm form, int type) {
    switch (form) {
        case BlockForm::Dated:
            switch (type) {
                case ObjectType::KavoMirta: case ObjectType::ConcentratorInput: case ObjectType::BlockInput:
                case ObjectType::BlockOutput: case ObjectType::AdamRelay: case ObjectType::Fjorn:
                case ObjectType::Gulen: case ObjectType::BrisaTavel: case ObjectType::PemoInput:
                case ObjectType::PemoOutput: case ObjectType::HodanUnit: case ObjectType::BodBrisa:
                case ObjectType::UnitBrisa: case ObjectType::BodOmbra: case ObjectType::UnitOmbra:
                case ObjectType::Pelta: case ObjectType::KavoMirtaC: return true;
                default: return false;
            }
        case BlockForm::Values:
        case BlockForm::Queue: return type != ObjectType::BlockOutput2;
        default: return true;
    }
}

}  // namespace

ElementInfo TablesLookup::element(BlockForm form, int type, int num1, int num2, int num3) const {
    if (form == BlockForm::Udp) return udpElement(type, num1, num2, num3);
    if (!formKnows(form, type)) return {};
    const TableEntry at = Locate(type, num1, num2, num3, UnitNumbers::AnySection);
    switch (at.table) {
        case Table::KavoElement:
        case Table::PemoInput: return kavoElement(*KavoDevice(t_, at), at.index);
        case Table::PemoOutput: return nodeOnly(KavoDevice(t_, at)->NodeIndex[at.index]);
        case Table::KavoSection:
        case Table::KavoUnit: {
            const TDd* d = KavoDd(t_, at);
            return d ? ddElement(*d) : ElementInfo{};
        }
        case Table::BlockInput:
        case Table::BlockInput2: return sdElement(*Block(t_, at), at.index + 1);
        case Table::BlockOutput:
        case Table::BlockOutput2: return nodeOnly(BlockIu(t_, at)->NodeIndex);
        case Table::AdamRelay: return nodeOnly(t_.Adam4068Sys->Module[at.line].NodeIndex[at.index]);
        default: return {};  // camera groups, cameras and the rest have no element here
    }
}

ElementInfo TablesLookup::udpElement(int type, int num1, int num2, int num3) const {
    // Zero-based: line num3, device num1 (the Pemo-IP block is device 100), element num2.
    return alarmUnitElement(UdpRecord(t_, LocateUdp(type, num3, num1, num2, UnitNumbers::AnySection)));
}

int TablesLookup::level(int id) const {
    if (id < 0 || id >= nodeCount_()) return 0;
    return levelOf_(id);
}

std::optional<std::pair<int, int>> TablesLookup::alarmTransferKeys(int type, int num1, int num2, int num3) const {
    // Inputs of the first (type 3) or the second (type 33) block line only.
    const TableEntry at = Locate(type, num1, num2, num3);
    if (at.table != Table::BlockInput && at.table != Table::BlockInput2) return std::nullopt;
    const TDarvoSd& sd = *BlockSd(t_, at);
    return std::make_pair(sd.PindarKk, sd.PindarNn);
}

UdpLineInfo TablesLookup::udpLine(int line) const {
    if (!in(line, 0, kUdpLines - 1)) return {};
    const auto& l = t_.Kavo2Sys->Line[line];
    return {l.Host, l.Port};
}

}  // namespace kavox::journal
