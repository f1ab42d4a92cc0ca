// Where an object's address (type, Num1, Num2, Num3) lies in wardcore's device tables, as plain
// arithmetic on the fixed dimensions: no table is needed, so the configurator checks addresses the
// same way the server places them. Every index is range-checked: an address outside the
// dimensions locates nothing.
//
// Two forms:
//  - Locate: configuration addresses, 1-based (line Num3, address Num1, element Num2; block line
//    channel Num1, block Num2, input or output Num3; relay module Num1, relay Num2 0..7).
//  - LocateUdp: the address of a UDP line's event, zero-based (line num3, device num1, element
//    num2; the Pemo-IP block of a line is device 100); LocateUdpObject: where the loader puts a
//    UDP object of kavox.ini (the line is picked by its UdpAdress, so the entry's line is 0).
#pragma once

#include "common/kavoxini/dimensions.h"

#include <optional>

namespace kavox::tables {

// Which table and which record an entry is. line, device and index are zero-based:
enum class Table {
    None,
    KavoElement,   // KavoSys.Dev[line][device], element index 0..11
    PemoInput,     // KavoSys.Dev[line][100], element index 0..7 (input index + 1)
    PemoOutput,    // KavoSys.Dev[line][100], element index 8..11 (output index - 7)
    KavoSection,   // KavoSys.Dev[line][device].Sections[index], 0..3
    KavoUnit,      // KavoSys.Dev[line][device].Units[index], 0..199
    BlockInput,    // DarvoSys.Kanal[line].Bl[device].Sd[index], 0..8
    BlockOutput,   // DarvoSys.Kanal[line].Bl[device].Iu[index], 0..2
    CameraGroup,   // the same output record, switching a camera group (type 41)
    BlockInput2,   // DarvoSys2.Bl[line][device].Sd[index], 0..8
    BlockOutput2,  // DarvoSys2.Bl[line][device].Iu[index] (outputs 1..3) or Iu2[index] (4..6)
    AdamRelay,     // Adam4068Sys.Module[line], relay index 0..7
    LomarCamera,   // LomarSys.Monitor[line].Camera[index], 0..31
    UdpInput,      // Kavo2Sys.Line[line].Dev[device].Inputs[index]
    UdpOutput,     // ... .Outputs[index]
    UdpSection,    // ... .Sections[index]
    UdpUnit,       // ... .Units[index]
};

struct TableEntry {
    Table table = Table::None;
    int line = 0;              // Kavo or UDP line, block-line channel, relay module, monitor
    int device = 0;            // device address index (Pemo-IP: 100), block
    int index = 0;             // element, input, output, section, unit, relay, camera
    bool secondGroup = false;  // BlockOutput2 of outputs 4..6: the record is Iu2[index]
    explicit operator bool() const { return table != Table::None; }
    bool operator==(const TableEntry&) const = default;
};

// How a unit object's Num2 (section x 100 + unit number) gives its unit record.
enum class UnitNumbers {
    // Sections 1..4 only: anything else names no unit. The loader places units this way.
    Placed,
    // Any Num2 >= 0: the unit number is Num2 mod 100, shifted from 300 on whatever the section.
    // The journal's device lookup and the object states read units this way.
    AnySection,
};

// Where a unit object lands: section 1..4, its number in the section (Num2 mod 100), its index in
// Units and its bit in DevText / UnitMask (bit number mod 8 of byte number div 8). Sections 3 and
// 4 follow the first two: from index 26 (Brisa-M, bit + 6) or 100 (Ombra, bit + 4).
struct UnitPlace {
    int section = 0;
    int number = 0;
    int index = 0;
    int bit = 0;
};
std::optional<UnitPlace> PlaceUnit(int type, int num2);

TableEntry Locate(int type, int num1, int num2, int num3, UnitNumbers units = UnitNumbers::Placed);
TableEntry LocateUdp(int type, int line, int device, int element, UnitNumbers units = UnitNumbers::AnySection);
TableEntry LocateUdpObject(int type, int num1, int num2);

}  // namespace kavox::tables
