/*
 * Turns an object's type and address numbers into a table, line, device and index by arithmetic
 * alone, with no shared state. Locate and LocateUdp switch on the type, check the numbers it uses
 * and return an empty TableEntry when one is out of range. LocateUdpObject takes configuration
 * numbers, applies their limits and passes them on to LocateUdp. Section and unit types from both
 * paths meet in partOfBlockDevice, which splits the packed section x 100 + unit number.
 */
#include "common/kavoxini/deviceaddress.h"

#include "common/objecttypes.h"

#include <climits>

namespace kavox::tables {

using kavox::ObjectType;

namespace {

// Address arithmetic that never overflows: numbers from files and packets can be anything, and a
// result at the edge of int is out of every table's range anyway.
int plus(int a, int b) {
    const long long v = static_cast<long long>(a) + b;
    return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v);
}
// Locate lowers its numbers before any range check is applied, so INT_MIN can arrive here; it
// stays INT_MIN, where a plain int subtraction would be undefined.
int dec(int v) { return plus(v, -1); }

bool in(int v, int lo, int hi) {
    return v >= lo && v <= hi;
}

constexpr int kUdpInputRecords = 8;    // the longest Inputs array of a UDP device (Pemo-IP)
constexpr int kUdpOutputRecords = 8;   // a Pemo-IP block's Outputs array (outputs 1..4 used)
constexpr int kUnitsPerSection = 100;  // Num2 of a section or unit object: section x 100 + unit

bool isUnitType(int type) {
    return type == ObjectType::UnitBrisa || type == ObjectType::UnitOmbra;
}

// Index of a unit object's record by the reading rule asked for.
std::optional<int> unitIndex(int type, int num2, UnitNumbers rule) {
    if (rule == UnitNumbers::Placed) {
        const auto p = PlaceUnit(type, num2);
        return p ? std::optional<int>(p->index) : std::nullopt;
    }
    // Negative numbers must go first, as % would keep their sign. The section is otherwise not
    // limited: for UnitBrisa 105 and 205 both give 5, while 305 and 705 both give 5 + 26 = 31.
    if (!isUnitType(type) || num2 < 0) return std::nullopt;
    const int shift = type == ObjectType::UnitBrisa ? 26 : 100;
    return num2 % kUnitsPerSection + (num2 >= 3 * kUnitsPerSection ? shift : 0);
}

// Section index 0..3 of a section object's Num2; nullopt outside sections 1..4.
std::optional<int> sectionIndex(int num2) {
    // The unit digits are dropped: 250 is section 2, index 1.
    if (num2 < 0 || !in(num2 / kUnitsPerSection, 1, kBlockSections)) return std::nullopt;
    return num2 / kUnitsPerSection - 1;
}

TableEntry entry(Table table, int line, int device, int index, bool secondGroup = false) {
    return {table, line, device, index, secondGroup};
}

// A section or unit object (num2 = section x 100 + unit) of the processing unit at line, device:
// its record in the section or the unit table given.
TableEntry partOfBlockDevice(int type, int num2, UnitNumbers units, Table sections, Table unitRecords, int line,
                             int device) {
    // A type that is not a section type goes to unitIndex, which refuses all but the unit types,
    // so a wrong type ends as an empty entry.
    const bool section = type == ObjectType::SectionBrisa || type == ObjectType::SectionOmbra;
    const auto i = section ? sectionIndex(num2) : unitIndex(type, num2, units);
    if (!i) return {};
    return entry(section ? sections : unitRecords, line, device, *i);
}

}  // namespace

std::optional<UnitPlace> PlaceUnit(int type, int num2) {
    if (!isUnitType(type) || num2 < 0) return std::nullopt;
    UnitPlace p;
    p.section = num2 / kUnitsPerSection;
    p.number = num2 % kUnitsPerSection;
    if (!in(p.section, 1, kBlockSections)) return std::nullopt;
    // Within a pair of sections the section number does not change the index: 105 and 205 both
    // give record 5.
    if (p.section <= 2) {
        p.index = p.number;
        p.bit = p.index;
    } else {
        const bool brisa = type == ObjectType::UnitBrisa;
        p.index = p.number + (brisa ? 26 : 100);
        // The bit has its own offset on top of the index. Number 305 gives index 31 and bit 37
        // (byte 4, bit 5) for UnitBrisa, index 105 and bit 109 (byte 13, bit 5) for UnitOmbra.
        p.bit = p.index + (brisa ? 6 : 4);
    }
    if (!in(p.index, 0, kBlockUnits - 1)) return std::nullopt;
    return p;
}

TableEntry Locate(int type, int num1, int num2, int num3, UnitNumbers units) {
    // Each case applies only the checks its type needs, because the numbers change meaning: num3
    // is a line for the Kavo types but an input or output for the block types.
    const bool lineOk = in(num3, 1, kKavoLines);
    const bool kavoAddr = lineOk && in(num1, 1, kKavoAddresses);
    const bool blockAddr = in(num1, 1, kUlmenChannels) && in(num2, 1, kUlmenBlocks);
    const int line = dec(num3), device = dec(num1);
    switch (type) {
        case ObjectType::KavoMirta:
        case ObjectType::Fjorn:
        case ObjectType::Gulen:
        case ObjectType::BodBrisa:
        case ObjectType::BodOmbra:
        case ObjectType::Pelta:
        case ObjectType::KavoMirtaC:
            if (!kavoAddr) return {};
            // num2 is not looked at: the whole device is record 0, the same index that element 1
            // of a multi-element type gets.
            return entry(Table::KavoElement, line, device, 0);
        case ObjectType::ConcentratorInput:
        case ObjectType::HodanUnit:
        case ObjectType::BrisaTavel:
            if (!kavoAddr || !in(num2, 1, kKavoElements)) return {};
            return entry(Table::KavoElement, line, device, dec(num2));
        case ObjectType::PemoInput:
            if (!lineOk || !in(num2, 1, kPemoInputs)) return {};
            return entry(Table::PemoInput, line, kPemoAddressIndex, dec(num2));
        case ObjectType::PemoOutput:
            if (!lineOk || !in(num2, 1, kPemoOutputs)) return {};
            // Outputs follow the inputs in one element numbering, so output 1 lands at
            // kPemoOutputElement itself. num1 is ignored, as the device index is fixed.
            return entry(Table::PemoOutput, line, kPemoAddressIndex, plus(kPemoOutputElement, dec(num2)));
        case ObjectType::SectionBrisa:
        case ObjectType::SectionOmbra:
        case ObjectType::UnitBrisa:
        case ObjectType::UnitOmbra:
            if (!kavoAddr) return {};
            return partOfBlockDevice(type, num2, units, Table::KavoSection, Table::KavoUnit, line, device);
        case ObjectType::BlockInput:
        case ObjectType::BlockInput2:
            if (!blockAddr || !in(num3, 1, kUlmenInputs)) return {};
            return entry(type == ObjectType::BlockInput ? Table::BlockInput : Table::BlockInput2, dec(num1), dec(num2),
                         dec(num3));
        case ObjectType::BlockOutput:
        case ObjectType::UlmenCamera:
            if (!blockAddr || !in(num3, 1, kUlmenOutputs)) return {};
            return entry(type == ObjectType::BlockOutput ? Table::BlockOutput : Table::CameraGroup, dec(num1), dec(num2),
                         dec(num3));
        case ObjectType::BlockOutput2:
            // Outputs 1..3 are the first group, 4..6 the second.
            if (!blockAddr || !in(num3, 1, 2 * kUlmenOutputs)) return {};
            if (num3 <= kUlmenOutputs) return entry(Table::BlockOutput2, dec(num1), dec(num2), dec(num3));
            // Output 5 is 4 after lowering, and less 3 gives index 1 of the second group; without
            // the flag the entry would equal that of output 2.
            return entry(Table::BlockOutput2, dec(num1), dec(num2), plus(dec(num3), -kUlmenOutputs), true);
        case ObjectType::AdamRelay:
            if (!in(num1, 1, kAdamModules) || !in(num2, 0, kAdamRelays - 1)) return {};
            // Relays are numbered from 0 already, so num2 is used as it stands.
            return entry(Table::AdamRelay, dec(num1), 0, num2);
        case ObjectType::LomarCamera:
            if (!in(num1, 1, kLomarMonitors) || !in(num2, 1, kLomarCameras)) return {};
            return entry(Table::LomarCamera, dec(num1), 0, dec(num2));
        default:
            return {};
    }
}

TableEntry LocateUdp(int type, int line, int device, int element, UnitNumbers units) {
    if (!in(line, 0, kUdpLines - 1)) return {};
    // Tested per case and not up front, since PemoOutput is located even when the device number is
    // out of range.
    const bool devOk = in(device, 0, kKavoAddresses - 1);
    switch (type) {
        case ObjectType::KavoMirta:
        case ObjectType::KavoMirtaC:
        case ObjectType::BodBrisa:
        case ObjectType::BodOmbra:
            // The device's own record.
            if (!devOk) return {};
            return entry(Table::UdpInput, line, device, 0);
        case ObjectType::BrisaTavel:
        case ObjectType::PemoInput:
            if (!devOk || !in(element, 0, kUdpInputRecords - 1)) return {};
            return entry(Table::UdpInput, line, device, element);
        case ObjectType::PemoOutput:
            // Always the line's Pemo-IP block, whatever device the event names.
            if (!in(element, 0, kUdpOutputRecords - 1)) return {};
            return entry(Table::UdpOutput, line, kPemoAddressIndex, element);
        case ObjectType::SectionBrisa:
        case ObjectType::SectionOmbra:
        case ObjectType::UnitBrisa:
        case ObjectType::UnitOmbra:
            if (!devOk) return {};
            return partOfBlockDevice(type, element, units, Table::UdpSection, Table::UdpUnit, line, device);
        default:
            return {};
    }
}

TableEntry LocateUdpObject(int type, int num1, int num2) {
    const bool addrOk = in(num1, 1, kKavoAddresses);
    switch (type) {
        case ObjectType::BrisaTavel:
            // A Brisa/Tavel unit has four sections.
            if (!addrOk || !in(num2, 1, kBlockSections)) return {};
            return LocateUdp(type, 0, dec(num1), dec(num2));
        case ObjectType::PemoInput:
            if (!in(num2, 1, kPemoInputs)) return {};
            return LocateUdp(type, 0, kPemoAddressIndex, dec(num2));
        case ObjectType::PemoOutput:
            // LocateUdp accepts elements up to kUdpOutputRecords - 1, so the tighter limit for
            // configured outputs has to be applied before the call.
            if (!in(num2, 1, kPemoOutputs)) return {};
            return LocateUdp(type, 0, kPemoAddressIndex, dec(num2));
        case ObjectType::BodBrisa:
        case ObjectType::BodOmbra:
        case ObjectType::SectionBrisa:
        case ObjectType::SectionOmbra:
        case ObjectType::UnitBrisa:
        case ObjectType::UnitOmbra:
            if (!addrOk) return {};
            // num2 is not lowered because it is the packed section and unit number. Placed
            // overrides the AnySection default: UnitBrisa 505 is refused here, while an event with
            // that number gives record 31.
            return LocateUdp(type, 0, dec(num1), num2, UnitNumbers::Placed);
        default:
            return {};  // other types have no UDP form
    }
}

}  // namespace kavox::tables
