// The locator: which device-table entry an object's address names, for every object type, at
// the edges of every range, and none outside them; and the records an entry gives.
#include "server/tables/locate.h"

#include "common/objecttypes.h"

#include <gtest/gtest.h>

#include <climits>

#include <ostream>

using namespace kavox::tables;
using kavox::ObjectType;

namespace kavox::tables {
// GoogleTest finds PrintTo by the namespace of the argument type, so it has to stand in
// kavox::tables. In the anonymous namespace below it would not be found, and a failed comparison
// would not print the entry in this form.
void PrintTo(const TableEntry& e, std::ostream* os) {
    *os << "{table " << static_cast<int>(e.table) << ", line " << e.line << ", device " << e.device << ", index "
        << e.index << (e.secondGroup ? ", second group}" : "}");
}
}  // namespace kavox::tables

namespace {

// An address as the locator takes it and the entry it should name. The meaning of the three
// numbers depends on the function under test: for LocateUdp they are line, device and element.
struct Case {
    const char* what;
    int type, num1, num2, num3;
    TableEntry want;
};

// A default entry names no table and tests as false. The locators return it for each address they
// refuse.
constexpr TableEntry kNone{};

// Builds an expected entry from indexes that count from zero, while the configured addresses
// beside it mostly count from 1.
TableEntry at(Table t, int line, int device, int index, bool second = false) {
    return {t, line, device, index, second};
}

// Takes a plain pointer to a function of four ints. The locators differ in their parameters,
// partly through an optional unit rule, so each is wrapped in a small function of this shape.
// EXPECT lets the remaining rows run after a failure, and the row's text tells which one it was.
void expectCases(const std::vector<Case>& cases, TableEntry (*locate)(int, int, int, int)) {
    for (const Case& c : cases)
        EXPECT_EQ(locate(c.type, c.num1, c.num2, c.num3), c.want)
            << c.what << ": type " << c.type << " (" << c.num1 << ", " << c.num2 << ", " << c.num3 << ")";
}

// Leaves the unit rule at its default, under which a unit outside sections 1 to 4 has no entry.
TableEntry locatePlaced(int type, int num1, int num2, int num3) {
    return Locate(type, num1, num2, num3);
}
// The looser rule for units: the section is not limited to 1 to 4.
TableEntry locateAnySection(int type, int num1, int num2, int num3) {
    return Locate(type, num1, num2, num3, UnitNumbers::AnySection);
}

TEST(Locate, SerialKavoTypesNameTheirDeviceElement) {
    expectCases(
        {
            {"sensor", ObjectType::KavoMirta, 5, 77, 3, at(Table::KavoElement, 2, 4, 0)},
            {"first line and address", ObjectType::KavoMirta, 1, 0, 1, at(Table::KavoElement, 0, 0, 0)},
            {"last line and address", ObjectType::KavoMirtaC, 101, 0, 256, at(Table::KavoElement, 255, 100, 0)},
            {"Fjorn", ObjectType::Fjorn, 2, 0, 1, at(Table::KavoElement, 0, 1, 0)},
            {"Gulen", ObjectType::Gulen, 2, 0, 1, at(Table::KavoElement, 0, 1, 0)},
            {"Pelta", ObjectType::Pelta, 2, 0, 1, at(Table::KavoElement, 0, 1, 0)},
            {"Brisa-M block", ObjectType::BodBrisa, 9, 0, 4, at(Table::KavoElement, 3, 8, 0)},
            {"Ombra block", ObjectType::BodOmbra, 9, 0, 4, at(Table::KavoElement, 3, 8, 0)},
            {"line 0", ObjectType::KavoMirta, 5, 0, 0, kNone},
            {"line 257", ObjectType::Gulen, 5, 0, 257, kNone},
            {"address 0", ObjectType::Pelta, 0, 0, 1, kNone},
            {"address 102", ObjectType::BodOmbra, 102, 0, 1, kNone},
            {"concentrator input 1", ObjectType::ConcentratorInput, 7, 1, 1, at(Table::KavoElement, 0, 6, 0)},
            {"concentrator input 12", ObjectType::ConcentratorInput, 7, 12, 1, at(Table::KavoElement, 0, 6, 11)},
            {"concentrator input 13", ObjectType::ConcentratorInput, 7, 13, 1, kNone},
            {"Hodan input 0", ObjectType::HodanUnit, 7, 0, 1, kNone},
            {"Hodan input 12", ObjectType::HodanUnit, 7, 12, 2, at(Table::KavoElement, 1, 6, 11)},
            {"Brisa/Tavel element 12", ObjectType::BrisaTavel, 7, 12, 2, at(Table::KavoElement, 1, 6, 11)},
            {"Brisa/Tavel without address", ObjectType::BrisaTavel, 0, 2, 2, kNone},
        },
        locatePlaced);
}

// Num1 varies over 0, 55 and 300 without effect, as the device index is 100 in each located row.
// Inputs 1 to 8 take elements 0 to 7 and outputs 1 to 4 follow them, so output n is element n + 7.
TEST(Locate, PemoIpBlockSitsAtAddress101WhateverNum1Says) {
    expectCases(
        {
            {"input 1", ObjectType::PemoInput, 0, 1, 1, at(Table::PemoInput, 0, 100, 0)},
            {"input 8", ObjectType::PemoInput, 55, 8, 256, at(Table::PemoInput, 255, 100, 7)},
            {"input 9", ObjectType::PemoInput, 0, 9, 1, kNone},
            {"input 0", ObjectType::PemoInput, 0, 0, 1, kNone},
            {"input on line 0", ObjectType::PemoInput, 0, 1, 0, kNone},
            {"output 1 is element 8", ObjectType::PemoOutput, 0, 1, 4, at(Table::PemoOutput, 3, 100, 8)},
            {"output 4 is element 11", ObjectType::PemoOutput, 300, 4, 4, at(Table::PemoOutput, 3, 100, 11)},
            {"output 5", ObjectType::PemoOutput, 0, 5, 4, kNone},
            {"output on line 257", ObjectType::PemoOutput, 0, 1, 257, kNone},
        },
        locatePlaced);
}

TEST(Locate, SectionsAndUnitsOfProcessingUnits) {
    // Num2 holds the section in its hundreds and the unit number in the last two digits. Section 4
    // can be written as 499, since the rest is dropped: 499 / 100 = 4, index 3. The negative rows
    // matter because C++ division rounds toward zero: -100 % 100 is 0, which would pass for unit 0
    // if only the remainder were checked.
    const std::vector<Case> common = {
        {"section 1", ObjectType::SectionBrisa, 3, 100, 2, at(Table::KavoSection, 1, 2, 0)},
        {"section 4", ObjectType::SectionOmbra, 3, 499, 2, at(Table::KavoSection, 1, 2, 3)},
        {"section 0", ObjectType::SectionBrisa, 3, 99, 2, kNone},
        {"section 5", ObjectType::SectionOmbra, 3, 500, 2, kNone},
        {"negative section", ObjectType::SectionBrisa, 3, -100, 2, kNone},
        {"section without address", ObjectType::SectionBrisa, 102, 100, 2, kNone},
        {"Brisa-M unit 305", ObjectType::UnitBrisa, 3, 305, 2, at(Table::KavoUnit, 1, 2, 31)},
        {"Ombra unit 410", ObjectType::UnitOmbra, 3, 410, 2, at(Table::KavoUnit, 1, 2, 110)},
        {"sections 1 and 2 share indexes", ObjectType::UnitBrisa, 3, 205, 2, at(Table::KavoUnit, 1, 2, 5)},
        {"last Ombra unit", ObjectType::UnitOmbra, 3, 499, 2, at(Table::KavoUnit, 1, 2, 199)},
        {"negative unit", ObjectType::UnitOmbra, 3, -1, 2, kNone},
        {"negative hundred", ObjectType::UnitBrisa, 3, -100, 2, kNone},
        {"unit without line", ObjectType::UnitBrisa, 3, 305, 0, kNone},
    };
    // These rows have to give the same result under both rules, which differ only for units
    // outside sections 1 to 4.
    expectCases(common, locatePlaced);
    expectCases(common, locateAnySection);
    // Outside sections 1..4 the loader places nothing, while the lookups read Num2 mod 100.
    expectCases(
        {{"section 0", ObjectType::UnitBrisa, 3, 5, 2, kNone}, {"section 5", ObjectType::UnitBrisa, 3, 505, 2, kNone}},
        locatePlaced);
    // From section 3 upward the second half of the units is used: 505 gives 5 + 26 = 31 for
    // Brisa-M and 799 gives 99 + 100 = 199 for Ombra. Below that the number is the index, so 5
    // stays 5.
    expectCases({{"section 0", ObjectType::UnitBrisa, 3, 5, 2, at(Table::KavoUnit, 1, 2, 5)},
                 {"section 5 Brisa-M", ObjectType::UnitBrisa, 3, 505, 2, at(Table::KavoUnit, 1, 2, 31)},
                 {"section 7 Ombra", ObjectType::UnitOmbra, 3, 799, 2, at(Table::KavoUnit, 1, 2, 199)}},
                locateAnySection);
}

// Num1 is the channel, 1 to 4, Num2 the block, 1 to 128, and Num3 the input, 1 to 9, or the
// output. The first table has three outputs a block and shares them with camera groups, under a
// table value of their own. Version 2 has six in two groups of three: output 4 is index 0 of the
// second group and output 6 is index 2.
TEST(Locate, BlockLineInputsAndOutputs) {
    expectCases(
        {
            {"first input", ObjectType::BlockInput, 1, 1, 1, at(Table::BlockInput, 0, 0, 0)},
            {"last input", ObjectType::BlockInput, 4, 128, 9, at(Table::BlockInput, 3, 127, 8)},
            {"input 10", ObjectType::BlockInput, 1, 1, 10, kNone},
            {"input 0", ObjectType::BlockInput2, 1, 1, 0, kNone},
            {"channel 5", ObjectType::BlockInput, 5, 1, 1, kNone},
            {"channel 0", ObjectType::BlockInput2, 0, 1, 1, kNone},
            {"block 129", ObjectType::BlockInput2, 1, 129, 1, kNone},
            {"block 0", ObjectType::BlockOutput, 1, 0, 1, kNone},
            {"version-2 input", ObjectType::BlockInput2, 2, 3, 9, at(Table::BlockInput2, 1, 2, 8)},
            {"output 3", ObjectType::BlockOutput, 2, 3, 3, at(Table::BlockOutput, 1, 2, 2)},
            {"output 4 of version 1", ObjectType::BlockOutput, 2, 3, 4, kNone},
            {"camera group", ObjectType::UlmenCamera, 2, 3, 1, at(Table::CameraGroup, 1, 2, 0)},
            {"camera group output 4", ObjectType::UlmenCamera, 2, 3, 4, kNone},
            {"version-2 output 1", ObjectType::BlockOutput2, 4, 128, 1, at(Table::BlockOutput2, 3, 127, 0)},
            {"version-2 output 3", ObjectType::BlockOutput2, 4, 128, 3, at(Table::BlockOutput2, 3, 127, 2)},
            {"version-2 output 4", ObjectType::BlockOutput2, 4, 128, 4, at(Table::BlockOutput2, 3, 127, 0, true)},
            {"version-2 output 6", ObjectType::BlockOutput2, 4, 128, 6, at(Table::BlockOutput2, 3, 127, 2, true)},
            {"version-2 output 7", ObjectType::BlockOutput2, 4, 128, 7, kNone},
            {"version-2 output 0", ObjectType::BlockOutput2, 4, 128, 0, kNone},
        },
        locatePlaced);
}

// Relays are the exception to counting from 1: Num2 runs from 0 to 7 and is used as it stands,
// while the module, 1 to 255, is stored less one. Num3 plays no part, as the 9 in one row shows.
// For Lomar cameras Num1 is the monitor, 1 to 4, and Num2 the camera, 1 to 32. The remaining types
// have no entry even at 1, 1, 1, an address that would be valid for many others.
TEST(Locate, RelaysCamerasAndTypesWithoutEntry) {
    expectCases(
        {
            {"relay 0 of module 1", ObjectType::AdamRelay, 1, 0, 0, at(Table::AdamRelay, 0, 0, 0)},
            {"relay 7 of module 255", ObjectType::AdamRelay, 255, 7, 9, at(Table::AdamRelay, 254, 0, 7)},
            {"relay 8", ObjectType::AdamRelay, 1, 8, 0, kNone},
            {"relay -1", ObjectType::AdamRelay, 1, -1, 0, kNone},
            {"module 0", ObjectType::AdamRelay, 0, 0, 0, kNone},
            {"module 256", ObjectType::AdamRelay, 256, 0, 0, kNone},
            {"camera 1 of monitor 1", ObjectType::LomarCamera, 1, 1, 0, at(Table::LomarCamera, 0, 0, 0)},
            {"camera 32 of monitor 4", ObjectType::LomarCamera, 4, 32, 0, at(Table::LomarCamera, 3, 0, 31)},
            {"camera 33", ObjectType::LomarCamera, 4, 33, 0, kNone},
            {"camera 0", ObjectType::LomarCamera, 4, 0, 0, kNone},
            {"monitor 5", ObjectType::LomarCamera, 5, 1, 0, kNone},
            {"group", ObjectType::Group, 1, 1, 1, kNone},
            {"Voskel camera", ObjectType::VoskelCamera, 1, 1, 1, kNone},
            {"Nelka-IP", ObjectType::NelkaIp, 1, 1, 1, kNone},
            {"ONVIF camera", ObjectType::OnvifCamera, 1, 1, 1, kNone},
            {"DevLine camera", ObjectType::DevLineCamera, 1, 1, 1, kNone},
            {"Lomar-M-TV camera", ObjectType::LomarMtvCamera, 1, 1, 1, kNone},
            {"queue camera", ObjectType::LomarQueueCamera, 1, 1, 1, kNone},
            {"queue camera 52", ObjectType::LomarQueueCamera2, 1, 1, 1, kNone},
            {"display board", ObjectType::DisplayBoard, 1, 1, 1, kNone},
            {"Lyrne point", ObjectType::LyrneImported, 1, 1, 1, kNone},
            {"network device", ObjectType::NetworkDevice, 1, 1, 1, kNone},
            {"reported Kavo-Mirta-C code", 99, 1, 1, 1, kNone},
            {"unknown type", 13, 1, 1, 1, kNone},
            {"negative type", -3, 1, 1, 1, kNone},
        },
        locatePlaced);
}

// The line comes first here, unlike Locate, where it is the last number. The unit rule is left at
// the default of LocateUdp.
TableEntry locateUdp(int type, int line, int device, int element) {
    return LocateUdp(type, line, device, element);
}

TEST(LocateUdp, EventAddressesAreZeroBased) {
    // Columns: type, line, device, element.
    expectCases(
        {
            {"sensor's own record", ObjectType::KavoMirta, 0, 0, 5, at(Table::UdpInput, 0, 0, 0)},
            {"Kavo-Mirta-C", ObjectType::KavoMirtaC, 254, 100, 7, at(Table::UdpInput, 254, 100, 0)},
            {"Brisa-M block", ObjectType::BodBrisa, 3, 4, 0, at(Table::UdpInput, 3, 4, 0)},
            {"Ombra block", ObjectType::BodOmbra, 3, 4, 0, at(Table::UdpInput, 3, 4, 0)},
            {"line 255", ObjectType::KavoMirta, 255, 0, 0, kNone},
            {"line -1", ObjectType::KavoMirta, -1, 0, 0, kNone},
            {"device 101", ObjectType::BodBrisa, 0, 101, 0, kNone},
            {"device -1", ObjectType::BrisaTavel, 0, -1, 0, kNone},
            {"Brisa/Tavel element 7", ObjectType::BrisaTavel, 1, 4, 7, at(Table::UdpInput, 1, 4, 7)},
            {"Brisa/Tavel element 8", ObjectType::BrisaTavel, 1, 4, 8, kNone},
            {"Pemo-IP input of the device named", ObjectType::PemoInput, 1, 100, 7, at(Table::UdpInput, 1, 100, 7)},
            {"Pemo-IP input -1", ObjectType::PemoInput, 1, 100, -1, kNone},
            {"Pemo-IP output of device 100 always", ObjectType::PemoOutput, 2, 200, 7, at(Table::UdpOutput, 2, 100, 7)},
            {"Pemo-IP output 8", ObjectType::PemoOutput, 2, 100, 8, kNone},
            {"section 1", ObjectType::SectionBrisa, 0, 4, 100, at(Table::UdpSection, 0, 4, 0)},
            {"section 4", ObjectType::SectionOmbra, 0, 4, 499, at(Table::UdpSection, 0, 4, 3)},
            {"section 0", ObjectType::SectionOmbra, 0, 4, 50, kNone},
            {"unit 305", ObjectType::UnitBrisa, 0, 4, 305, at(Table::UdpUnit, 0, 4, 31)},
            {"unit of section 0 read by number", ObjectType::UnitOmbra, 0, 4, 5, at(Table::UdpUnit, 0, 4, 5)},
            {"unit -100", ObjectType::UnitOmbra, 0, 4, -100, kNone},
            {"concentrator: no UDP form", ObjectType::ConcentratorInput, 0, 4, 1, kNone},
            {"block input: no UDP form", ObjectType::BlockInput, 0, 1, 1, kNone},
        },
        locateUdp);
    // LocateUdp by default reads a unit by its number in any section, so element 5 was found
    // above. The stricter rule has to be asked for, the reverse of Locate.
    EXPECT_EQ(LocateUdp(ObjectType::UnitOmbra, 0, 4, 5, UnitNumbers::Placed), kNone);
}

// The fourth number is dropped because LocateUdpObject takes no line.
TableEntry locateUdpObject(int type, int num1, int num2, int) {
    return LocateUdpObject(type, num1, num2);
}

// Here the addresses count from 1 again, as in the configuration: address 101, section 4 gives
// device 100, index 3. The line in each entry found is 0, since none is passed in. The ranges are
// narrower than for events: Brisa/Tavel has sections 1 to 4 and Pemo-IP outputs 1 to 4, and a unit
// outside the four sections is refused.
TEST(LocateUdpObject, ConfigurationAddressesOfUdpObjects) {
    expectCases(
        {
            {"Brisa/Tavel section 1", ObjectType::BrisaTavel, 1, 1, 0, at(Table::UdpInput, 0, 0, 0)},
            {"Brisa/Tavel section 4", ObjectType::BrisaTavel, 101, 4, 0, at(Table::UdpInput, 0, 100, 3)},
            {"Brisa/Tavel section 5", ObjectType::BrisaTavel, 1, 5, 0, kNone},
            {"Brisa/Tavel address 0", ObjectType::BrisaTavel, 0, 1, 0, kNone},
            {"Pemo-IP input 8", ObjectType::PemoInput, 0, 8, 0, at(Table::UdpInput, 0, 100, 7)},
            {"Pemo-IP input 9", ObjectType::PemoInput, 0, 9, 0, kNone},
            {"Pemo-IP output 4", ObjectType::PemoOutput, 0, 4, 0, at(Table::UdpOutput, 0, 100, 3)},
            {"Pemo-IP output 5", ObjectType::PemoOutput, 0, 5, 0, kNone},
            {"block", ObjectType::BodOmbra, 5, 0, 0, at(Table::UdpInput, 0, 4, 0)},
            {"block address 102", ObjectType::BodBrisa, 102, 0, 0, kNone},
            {"section 2", ObjectType::SectionBrisa, 5, 200, 0, at(Table::UdpSection, 0, 4, 1)},
            {"unit 305", ObjectType::UnitBrisa, 5, 305, 0, at(Table::UdpUnit, 0, 4, 31)},
            {"unit of section 0", ObjectType::UnitBrisa, 5, 5, 0, kNone},
            {"sensor: no UDP form", ObjectType::KavoMirta, 5, 0, 0, kNone},
            {"Hodan: no UDP form", ObjectType::HodanUnit, 5, 1, 0, kNone},
        },
        locateUdpObject);
}

TEST(PlaceUnit, SectionNumberIndexAndBit) {
    struct Row {
        int type, num2;
        std::optional<UnitPlace> want;
    };
    // The index of sections 3 and 4 starts at 26 for Brisa-M and 100 for Ombra; the bit adds a
    // further 6 or 4. So 305 gives index 5 + 26 = 31 and bit 31 + 6 = 37, and 410 gives index 10 +
    // 100 = 110 and bit 114. In sections 1 and 2 number, index and bit are equal. A type that is
    // not a unit gives nothing, even with a number that would fit.
    const Row rows[] = {
        {ObjectType::UnitBrisa, 305, UnitPlace{3, 5, 31, 37}},
        {ObjectType::UnitOmbra, 410, UnitPlace{4, 10, 110, 114}},
        {ObjectType::UnitBrisa, 100, UnitPlace{1, 0, 0, 0}},
        {ObjectType::UnitOmbra, 299, UnitPlace{2, 99, 99, 99}},
        {ObjectType::UnitBrisa, 499, UnitPlace{4, 99, 125, 131}},
        {ObjectType::UnitOmbra, 499, UnitPlace{4, 99, 199, 203}},
        {ObjectType::UnitBrisa, 99, std::nullopt},
        {ObjectType::UnitBrisa, 500, std::nullopt},
        {ObjectType::UnitOmbra, -1, std::nullopt},
        {ObjectType::SectionBrisa, 305, std::nullopt},
    };
    for (const Row& r : rows) {
        const auto got = PlaceUnit(r.type, r.num2);
        // ASSERT, because the comparisons below read both optionals; a mismatch would otherwise
        // dereference an empty one.
        ASSERT_EQ(got.has_value(), r.want.has_value()) << r.type << " " << r.num2;
        if (!got) continue;
        EXPECT_EQ(got->section, r.want->section) << r.num2;
        EXPECT_EQ(got->number, r.want->number) << r.num2;
        EXPECT_EQ(got->index, r.want->index) << r.num2;
        EXPECT_EQ(got->bit, r.want->bit) << r.num2;
    }
}

// Compares addresses and not contents, so a record with equal values in the wrong place does not
// pass.
TEST(TableEntryRecords, EachEntryGivesItsOwnRecord) {
    DeviceTables t;
    // Kavo device, element and Pemo-IP block.
    EXPECT_EQ(KavoDevice(t, Locate(ObjectType::Gulen, 5, 0, 3)), &t.KavoSys->Dev[2][4]);
    EXPECT_EQ(KavoDevice(t, Locate(ObjectType::PemoOutput, 0, 2, 3)), &t.KavoSys->Dev[2][100]);
    // Sections and units exist only once a block object made them.
    const TableEntry sec = Locate(ObjectType::SectionOmbra, 5, 300, 3);
    // 410 is section 4, number 10, hence index 110; the section address 300 above gives index 2.
    const TableEntry unit = Locate(ObjectType::UnitOmbra, 5, 410, 3);
    EXPECT_EQ(KavoDd(t, sec), nullptr);
    EXPECT_EQ(KavoDd(t, unit), nullptr);
    t.KavoSys->Dev[2][4].Sections.assign(kBlockSections, TDd{});
    t.KavoSys->Dev[2][4].Units.assign(kBlockUnits, TDd{});
    EXPECT_EQ(KavoDd(t, sec), &t.KavoSys->Dev[2][4].Sections[2]);
    EXPECT_EQ(KavoDd(t, unit), &t.KavoSys->Dev[2][4].Units[110]);
    // Version 1/3 and version 2 blocks are different tables; outputs 4..6 are the second group.
    EXPECT_EQ(BlockSd(t, Locate(ObjectType::BlockInput, 2, 3, 4)), &t.DarvoSys->Kanal[1].Bl[2].Sd[3]);
    EXPECT_EQ(BlockSd(t, Locate(ObjectType::BlockInput2, 2, 3, 4)), &t.DarvoSys2->Bl[1][2].Sd[3]);
    EXPECT_EQ(BlockIu(t, Locate(ObjectType::BlockOutput, 2, 3, 3)), &t.DarvoSys->Kanal[1].Bl[2].Iu[2]);
    EXPECT_EQ(BlockIu(t, Locate(ObjectType::UlmenCamera, 2, 3, 1)), &t.DarvoSys->Kanal[1].Bl[2].Iu[0]);
    EXPECT_EQ(BlockIu(t, Locate(ObjectType::BlockOutput2, 2, 3, 2)), &t.DarvoSys2->Bl[1][2].Iu[1]);
    // Output 5 is the second of outputs 4 to 6, so it is element 1 of Iu2, not of Iu.
    EXPECT_EQ(BlockIu(t, Locate(ObjectType::BlockOutput2, 2, 3, 5)), &t.DarvoSys2->Bl[1][2].Iu2[1]);
    EXPECT_EQ(Block(t, Locate(ObjectType::BlockOutput2, 2, 3, 5)), &t.DarvoSys2->Bl[1][2]);
    // UDP records: an array shorter than the index gives none.
    const TableEntry udp = LocateUdp(ObjectType::BrisaTavel, 7, 4, 5);
    EXPECT_EQ(UdpRecord(t, udp), nullptr);
    // Four inputs cover indexes 0 to 3. Element 5 is therefore still refused, while element 3 is
    // found below.
    t.Kavo2Sys->Line[7].Dev[4].Inputs.resize(4);
    EXPECT_EQ(UdpRecord(t, udp), nullptr);
    EXPECT_EQ(UdpRecord(t, LocateUdp(ObjectType::BrisaTavel, 7, 4, 3)), &t.Kavo2Sys->Line[7].Dev[4].Inputs[3]);
    // The device exists in the fixed table whatever the size of its arrays, so the entry that gave
    // no record still gives its device.
    EXPECT_EQ(UdpDevice(t, udp), &t.Kavo2Sys->Line[7].Dev[4]);
    t.Kavo2Sys->Line[7].Dev[100].Outputs.resize(8);
    // The address names device 0, but the output is looked up at device 100, where the array has
    // just been sized.
    EXPECT_EQ(UdpRecord(t, LocateUdp(ObjectType::PemoOutput, 7, 0, 6)), &t.Kavo2Sys->Line[7].Dev[100].Outputs[6]);
    // An entry of another table, or one made by hand outside the tables, gives no record.
    EXPECT_EQ(KavoDevice(t, Locate(ObjectType::BlockInput, 1, 1, 1)), nullptr);
    EXPECT_EQ(BlockSd(t, Locate(ObjectType::BlockOutput, 1, 1, 1)), nullptr);
    EXPECT_EQ(BlockIu(t, Locate(ObjectType::BlockInput2, 1, 1, 1)), nullptr);
    EXPECT_EQ(UdpRecord(t, Locate(ObjectType::KavoMirta, 1, 0, 1)), nullptr);
    // One past the end in each case: kavo lines end at index 255, blocks at 127, a group of
    // outputs at 2 and UDP lines at 254. The lookups have to check an entry's numbers themselves,
    // as an entry can be built without the locator.
    EXPECT_EQ(KavoDevice(t, at(Table::KavoElement, 256, 0, 0)), nullptr);
    EXPECT_EQ(Block(t, at(Table::BlockInput, 0, 128, 0)), nullptr);
    EXPECT_EQ(BlockIu(t, at(Table::BlockOutput2, 0, 0, 3, true)), nullptr);
    EXPECT_EQ(UdpDevice(t, at(Table::UdpInput, 255, 0, 0)), nullptr);
}

// Whatever the address, an entry the locator gives always lies inside the fixed tables: callers
// may index them with it directly. (Section, unit and UDP arrays are checked against the sizes
// the loader gives them.)
bool insideTables(const DeviceTables& t, const TableEntry& e) {
    // Half-open range: 0 is inside and n is outside.
    auto within = [](int v, int n) { return v >= 0 && v < n; };
    switch (e.table) {
        case Table::KavoElement:
        case Table::PemoInput:
        case Table::PemoOutput:
            return KavoDevice(t, e) && within(e.index, kKavoElements);
        case Table::KavoSection:
            return KavoDevice(t, e) && within(e.index, kBlockSections);
        case Table::KavoUnit:
            // Compared with the constant and not with the vector, which is empty in the fresh
            // tables the tests pass in.
            return KavoDevice(t, e) && within(e.index, kBlockUnits);
        case Table::BlockInput:
        case Table::BlockInput2:
            // BlockSd and BlockIu give null for indexes outside their table, so a pointer is proof
            // enough that the entry fits.
            return BlockSd(t, e) != nullptr;
        case Table::BlockOutput:
        case Table::BlockOutput2:
        case Table::CameraGroup:
            return BlockIu(t, e) != nullptr;
        case Table::AdamRelay:
            return within(e.line, kAdamModules) && within(e.index, kAdamRelays);
        case Table::LomarCamera:
            return within(e.line, kLomarMonitors) && within(e.index, kLomarCameras);
        case Table::UdpInput:
        case Table::UdpOutput:
            return UdpDevice(t, e) && within(e.index, 8);
        case Table::UdpSection:
            return UdpDevice(t, e) && within(e.index, kBlockSections);
        case Table::UdpUnit:
            return UdpDevice(t, e) && within(e.index, kBlockUnits);
        default:
            // An entry that names no known table counts as outside, so a new table value fails the
            // sweeps below until it gets a case of its own.
            return false;
    }
}

TEST(Locate, EveryEntryLiesInsideTheTables) {
    const DeviceTables t;
    const int types[] = {-1, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 21,  24,  25,  26,
                         27, 28, 29, 30, 31, 32, 33, 41, 42, 43, 51, 52, 71, 91, 99, 100, 111, 200, 255};
    // Values on both sides of the limits: 12 and 13 for elements, 32 and 33 for cameras, 101 and
    // 102 for addresses, 128 and 129 for blocks, 256 and 257 for lines, 499 and 500 for sections.
    const int nums[] = {-101, -100, -1,  0,   1,   3,   4,   5,   6,   7,   8,   9,   10,  12,  13,  32,  33,  99, 100,
                        101,  102,  127, 128, 129, 199, 200, 254, 255, 256, 257, 299, 300, 305, 410, 499, 500, 799};
    // Counts the entries found, because the checks in the loop pass when nothing is located; a
    // locator that refused everything would otherwise look correct.
    int located = 0;
    for (int type : types)
        for (int n1 : nums)
            for (int n2 : nums)
                for (int n3 : nums) {
                    for (const UnitNumbers rule : {UnitNumbers::Placed, UnitNumbers::AnySection}) {
                        const TableEntry e = Locate(type, n1, n2, n3, rule);
                        // The arguments are reordered so that n3 is the line and n1 the device, as
                        // in the Locate call above.
                        const TableEntry u = LocateUdp(type, n3, n1, n2, rule);
                        located += (e ? 1 : 0) + (u ? 1 : 0);
                        // ASSERT ends the test at the first bad address, which keeps a fault from
                        // printing thousands of lines. An empty entry is fine here; which
                        // addresses must be found is settled by the tests above.
                        ASSERT_TRUE(!e || insideTables(t, e)) << type << " " << n1 << " " << n2 << " " << n3;
                        ASSERT_TRUE(!u || insideTables(t, u)) << "udp " << type << " " << n1 << " " << n2 << " " << n3;
                    }
                    // Outside the loop over rules, as this function has no rule parameter.
                    const TableEntry o = LocateUdpObject(type, n1, n2);
                    ASSERT_TRUE(!o || insideTables(t, o)) << "udp object " << type << " " << n1 << " " << n2;
                }
    EXPECT_GT(located, 0);
}

// Numbers at the ends of int (a hand-edited file, a hostile packet) never overflow the address
// arithmetic (the sanitizer build checks that), and whatever they locate lies inside the tables.
TEST(Locate, NumbersAtTheEndsOfIntStayInsideTheTables) {
    const DeviceTables t;
    // Signed overflow is undefined in C++. Making an address zero-based means subtracting one,
    // which INT_MIN cannot take, so the range has to be checked before the arithmetic. The values
    // 1 and 2 are there so that some addresses are valid.
    const int extremes[] = {INT_MIN, INT_MIN + 1, -1, 1, 2, INT_MAX - 1, INT_MAX};
    int located = 0;
    // Covers each type number from -1 to 255 instead of a chosen list, so numbers that stand for
    // no object type go through the same arithmetic.
    for (int type = -1; type <= 255; ++type)
        for (int n1 : extremes)
            for (int n2 : extremes)
                for (int n3 : extremes) {
                    for (const UnitNumbers rule : {UnitNumbers::Placed, UnitNumbers::AnySection}) {
                        const TableEntry e = Locate(type, n1, n2, n3, rule);
                        const TableEntry u = LocateUdp(type, n3, n1, n2, rule);
                        located += (e ? 1 : 0) + (u ? 1 : 0);
                        ASSERT_TRUE(!e || insideTables(t, e)) << type << " " << n1 << " " << n2 << " " << n3;
                        ASSERT_TRUE(!u || insideTables(t, u)) << "udp " << type << " " << n1 << " " << n2 << " " << n3;
                    }
                    const TableEntry o = LocateUdpObject(type, n1, n2);
                    ASSERT_TRUE(!o || insideTables(t, o)) << "udp object " << type << " " << n1 << " " << n2;
                }
    EXPECT_GT(located, 0);  // the small numbers among them do name entries
}

}  // namespace
