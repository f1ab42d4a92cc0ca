// The recorder's device lookup over real device tables: which recorder variant knows which
// element, UDP events, and addresses that name nothing.
#include "server/journal/devicelookup.h"

#include "common/objecttypes.h"
#include "server/tables/tables.h"

#include <gtest/gtest.h>

namespace {

using kavox::ObjectType;
using kavox::journal::BlockForm;
using kavox::journal::TablesLookup;
using namespace kavox::tables;

class DeviceLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A Brisa-M processing unit at address 2 of line 1 with unit 0 (Num2 100) and section 1.
        TKavo_KoncentratorDev& d = t.KavoSys->Dev[0][1];
        d.Sections.assign(kBlockSections, TDd{});
        d.Units.assign(kBlockUnits, TDd{});
        d.Units[0].NodeIndex = 7;
        d.Sections[0].NodeIndex = 8;
        // A version-2 block: output 2 of the first group and output 5 (the second group's 2).
        t.DarvoSys2->Bl[0][2].Iu[1].NodeIndex = 11;
        t.DarvoSys2->Bl[0][2].Iu2[1].NodeIndex = 12;
        // UDP line 0: the Pemo-IP block's output 3 and input 1 of device 100.
        auto& pemo = t.Kavo2Sys->Line[0].Dev[kPemoAddressIndex];
        pemo.Inputs.resize(8);
        pemo.Outputs.resize(8);
        pemo.Outputs[2].NodeIndex = 21;
        pemo.Inputs[0].NodeIndex = 22;
    }
    int node(BlockForm form, int type, int num1, int num2, int num3) const {
        return lookup.element(form, type, num1, num2, num3).nodeIndex;
    }
    DeviceTables t;
    TablesLookup lookup{t, [](int) { return 1; }, [] { return 100; }};
};

TEST_F(DeviceLookupTest, EachRecorderVariantKnowsItsTypes) {
    struct Row {
        BlockForm form;
        int type, num1, num2, num3;
        int node;
    };
    const Row rows[] = {
        {BlockForm::Event, ObjectType::UnitBrisa, 2, 100, 1, 7},
        {BlockForm::Dated, ObjectType::UnitBrisa, 2, 100, 1, 7},
        {BlockForm::Event, ObjectType::SectionBrisa, 2, 100, 1, 8},
        {BlockForm::Queue, ObjectType::SectionBrisa, 2, 100, 1, 8},
        {BlockForm::Dated, ObjectType::SectionBrisa, 2, 100, 1, 0},  // the dated form knows no sections
        {BlockForm::Event, ObjectType::BlockOutput2, 1, 3, 2, 11},
        {BlockForm::Event, ObjectType::BlockOutput2, 1, 3, 5, 12},
        {BlockForm::Values, ObjectType::BlockOutput2, 1, 3, 5, 0},  // nor the values and queue forms
        {BlockForm::Queue, ObjectType::BlockOutput2, 1, 3, 2, 0},
        {BlockForm::Dated, ObjectType::BlockOutput2, 1, 3, 2, 0},
        // Units are read by Num2 mod 100 whatever the section number...
        {BlockForm::Event, ObjectType::UnitBrisa, 2, 0, 1, 7},
        // ...but a negative number names no unit (it used to read unit 0).
        {BlockForm::Event, ObjectType::UnitBrisa, 2, -100, 1, 0},
        {BlockForm::Event, ObjectType::UnitOmbra, 2, -200, 1, 0},
        // Past the tables.
        {BlockForm::Event, ObjectType::UnitBrisa, 2, 100, 257, 0},
        {BlockForm::Event, ObjectType::BlockOutput2, 1, 3, 7, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(node(r.form, r.type, r.num1, r.num2, r.num3), r.node)
            << "form " << static_cast<int>(r.form) << " type " << r.type << " (" << r.num1 << ", " << r.num2 << ", "
            << r.num3 << ")";
}

TEST_F(DeviceLookupTest, UdpEventsAreZeroBasedAndOutputsAlwaysOfThePemoBlock) {
    // (form, type, device num1, element num2, line num3)
    EXPECT_EQ(node(BlockForm::Udp, ObjectType::PemoOutput, 100, 2, 0), 21);
    EXPECT_EQ(node(BlockForm::Udp, ObjectType::PemoOutput, 5, 2, 0), 21);
    EXPECT_EQ(node(BlockForm::Udp, ObjectType::PemoInput, 100, 0, 0), 22);
    EXPECT_EQ(node(BlockForm::Udp, ObjectType::PemoInput, 5, 0, 0), 0);  // inputs of the device named
    EXPECT_EQ(node(BlockForm::Udp, ObjectType::PemoOutput, 100, 8, 0), 0);
    EXPECT_EQ(node(BlockForm::Udp, ObjectType::PemoOutput, 100, 2, 255), 0);
    EXPECT_EQ(node(BlockForm::Udp, ObjectType::PemoOutput, 100, 2, 1), 0);  // line 1 has no arrays
}

}  // namespace
