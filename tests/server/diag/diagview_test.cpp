// The choice of face and followed device per object type: the menu command "Диагностика"
// (opening, closing, the root's refusal, the Lomar-M-Ulmen edition) and the selection in the tree
// while the view is open; and the UDP Pemo-IP values read from the UDP device table.
#include "server/diag/diagview.h"

#include "common/objecttypes.h"
#include "server/udp/udpframes.h"

#include <gtest/gtest.h>

using namespace kavox::diag;
using kavox::ObjectType;

namespace {

struct View : ::testing::Test {
    kavox::tables::DeviceTables tables;
    kavox::config::ObjectTreeModel tree;
    DiagView view;
    int changes = 0;

    void SetUp() override {
        add(ObjectType::Group, 0, 0, 0, "Система");
        view.attach(&tables, &tree, 0);
        view.changed = [this] { ++changes; };
    }
    int add(int type, int num1, int num2, int num3, std::string name = "Объект") {
        kavox::config::ObjNode n;
        n.parent = tree.nodes.empty() ? -1 : 0;
        n.obj.Type = type;
        n.obj.Num1 = num1;
        n.obj.Num2 = num2;
        n.obj.Num3 = num3;
        n.obj.Name = std::move(name);
        tree.nodes.push_back(n);
        return static_cast<int>(tree.nodes.size()) - 1;
    }
    enum Face { None, Grid, Panel };
    Face face() const {
        EXPECT_EQ(view.ScrollBox1Visible, view.GroupBox4Visible);
        EXPECT_FALSE(view.GroupBox10Visible && view.GroupBox4Visible);
        return view.GroupBox10Visible ? Grid : view.GroupBox4Visible ? Panel : None;
    }
};

TEST_F(View, MenuCommandOpensEachFamilyFollowsItsDeviceAndClosesAgain) {
    struct Case {
        int type, num2;
        Face face;
        int follows;  // 0 DiagSnapshot, 1 BodDiagSnapshot, -1 none
        int selector; // DiagFirstShow after the command (7 = unchanged from the start value 7)
        std::string gridCaption, panelCaption;
    };
    const std::vector<Case> cases = {
        {ObjectType::KavoMirta, 0, Grid, 0, 0, "Диагностика: Kavo-Mirta(Soren),Vilna", "Диагностика"},
        {ObjectType::KavoMirtaC, 0, Grid, 0, 0, "Диагностика: Kavo-Mirta-С", "Диагностика"},
        {ObjectType::Fjorn, 0, Panel, 0, 0, "Диагностика", "Диагностика-Fjorn"},
        {ObjectType::Gulen, 0, Panel, 0, 0, "Диагностика", "Диагностика-Gulen"},
        {ObjectType::Pelta, 0, Panel, 0, 0, "Диагностика", "Диагностика-Pelta"},
        {ObjectType::ConcentratorInput, 2, Panel, 1, 1, "Диагностика", "Диагностика-Концентратор"},
        {ObjectType::HodanUnit, 2, Panel, 1, 1, "Диагностика", "Диагностика-Hodan БО"},
        {ObjectType::BrisaTavel, 3, Grid, 1, 1, "Диагностика: Brisa/Tavel", "Диагностика"},
        {ObjectType::BlockInput2, 0, Grid, -1, 7, "Диагностика: Ulmen(интерфейсн.)", "Диагностика"},
        {ObjectType::BlockOutput2, 0, Grid, -1, 7, "Диагностика: Ulmen(интерфейсн.)", "Диагностика-Ulmen"},
        {ObjectType::PemoInput, 3, Grid, 1, 7, "Диагностика: Pemo-IP", "Диагностика"},
        {ObjectType::PemoOutput, 2, Grid, 1, 7, "Диагностика: Pemo-IP", "Диагностика"},
        {ObjectType::BodBrisa, 0, Grid, -1, 7, "Диагностика: Brisa-М/Tavel-М", "Диагностика"},
        {ObjectType::SectionOmbra, 300, Grid, -1, 7, "Диагностика: Ombra/Ombra-М", "Диагностика"},
        {ObjectType::UnitOmbra, 0, Grid, -1, 7, "Диагностика", "Диагностика"},
        {ObjectType::Group, 0, None, -1, 7, "Диагностика", "Диагностика"},
        {ObjectType::BlockInput, 0, None, -1, 7, "Диагностика", "Диагностика"},
        {ObjectType::AdamRelay, 0, None, -1, 7, "Диагностика", "Диагностика"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        const int node = add(c.type, 6, c.num2, 3);
        view.DiagFirstShow = 7;
        tables.DiagSnapshot->Address = 99;  // from an earlier selection
        tables.BodDiagSnapshot->Address = 98;
        const int before = changes;
        EXPECT_TRUE(view.DiagItemClick(node));
        EXPECT_GT(changes, before);
        EXPECT_EQ(face(), c.face);
        EXPECT_EQ(view.DiagFirstShow, c.selector);
        EXPECT_EQ(tables.DiagSnapshot->Address, c.follows == 0 ? 6 : 0);
        EXPECT_EQ(tables.BodDiagSnapshot->Address, c.follows == 1 ? 6 : 0);
        if (c.follows == 0) {
            EXPECT_EQ(tables.DiagSnapshot->Line, 3);
        }
        if (c.follows == 1) {
            EXPECT_EQ(tables.BodDiagSnapshot->Line, 3);
        }
        EXPECT_EQ(view.Grid.caption(), c.gridCaption);
        EXPECT_EQ(view.Panel.caption(), c.panelCaption);
        // A second choice closes an open view (whatever is selected now).
        if (c.face != None) {
            view.DiagItemClick(add(ObjectType::KavoMirta, 1, 0, 1));
            EXPECT_EQ(face(), None);
        }
    }
}

TEST_F(View, MenuCommandDetails) {
    // Brisa/Tavel element 2: the first pair; Pemo-IP: "?" in every value cell.
    view.DiagItemClick(add(ObjectType::BrisaTavel, 4, 2, 1));
    EXPECT_EQ(view.Grid.cell(0, 7), "ЧЭ1");
    EXPECT_EQ(view.Grid.cell(0, 11), "ЧЭ2");
    view.DiagItemClick(0 + 1);  // closes
    view.DiagItemClick(add(ObjectType::PemoInput, 0, 1, 1));
    EXPECT_EQ(view.Grid.cell(1, 1), "?");
    EXPECT_EQ(view.Grid.cell(2, 10), "?");
    EXPECT_EQ(view.Grid.cell(1, 14), "?");
    EXPECT_EQ(view.gridObjectType(), ObjectType::PemoInput);
    EXPECT_EQ(view.gridObjectLine(), 1);

    // The root named "Система" is refused and the view stays as it was, open or closed.
    EXPECT_FALSE(view.DiagItemClick(0));
    EXPECT_EQ(face(), Grid);
    view.DiagItemClick(1);
    EXPECT_FALSE(view.DiagItemClick(0));
    EXPECT_EQ(face(), None);
    // A root with another name is a node without diagnostics.
    tree.nodes[0].obj.Name = "Объекты";
    EXPECT_TRUE(view.DiagItemClick(0));
    EXPECT_EQ(face(), None);

    // With the panel open the command closes it even on a grid family.
    view.DiagItemClick(add(ObjectType::Gulen, 1, 0, 1));
    EXPECT_EQ(face(), Panel);
    view.DiagItemClick(add(ObjectType::KavoMirta, 2, 0, 1));
    EXPECT_EQ(face(), None);
}

TEST_F(View, LomarMUlmenEditionOpensOnlyTheBlockLineGrid) {
    view.attach(&tables, &tree, 2);
    tables.DiagSnapshot->Address = 9;
    view.DiagItemClick(add(ObjectType::KavoMirta, 1, 0, 1));
    EXPECT_EQ(face(), None);
    view.DiagItemClick(add(ObjectType::BlockInput, 1, 2, 3));
    EXPECT_EQ(face(), Grid);
    EXPECT_EQ(tables.DiagSnapshot->Address, 9);  // left as it was in this edition
}

TEST_F(View, SelectionMovesTheOpenViewBetweenFacesAndFamilies) {
    const int mirta = add(ObjectType::KavoMirta, 5, 0, 2);
    const int gulen = add(ObjectType::Gulen, 7, 0, 2);
    const int hodan = add(ObjectType::HodanUnit, 8, 1, 2);
    const int brisa = add(ObjectType::BrisaTavel, 9, 4, 2);
    const int pemo = add(ObjectType::PemoOutput, 0, 2, 4);
    const int group = add(ObjectType::Group, 0, 0, 0);
    const int relay = add(ObjectType::AdamRelay, 1, 1, 0);

    // Closed: a selection opens nothing, resets the snapshots and leaves the selector.
    tables.DiagSnapshot->Address = 3;
    view.ShowDiagnosticsFor(mirta);
    EXPECT_EQ(face(), None);
    EXPECT_EQ(tables.DiagSnapshot->Address, 0);

    view.DiagItemClick(mirta);
    ASSERT_EQ(face(), Grid);
    view.ShowDiagnosticsFor(gulen);
    EXPECT_EQ(face(), Panel);
    EXPECT_EQ(view.Panel.caption(), "Диагностика-Gulen");
    EXPECT_EQ(tables.DiagSnapshot->Address, 7);
    EXPECT_EQ(view.DiagFirstShow, 0);
    view.ShowDiagnosticsFor(hodan);
    EXPECT_EQ(face(), Panel);
    EXPECT_EQ(view.Panel.caption(), "Диагностика-Hodan БО");
    EXPECT_EQ(tables.DiagSnapshot->Address, 0);
    EXPECT_EQ(tables.BodDiagSnapshot->Address, 8);
    EXPECT_EQ(view.DiagFirstShow, 1);
    // Brisa/Tavel moves the panel to the grid with the element pair of its Num2.
    view.ShowDiagnosticsFor(brisa);
    EXPECT_EQ(face(), Grid);
    EXPECT_EQ(view.Grid.cell(0, 7), "ЧЭ3");
    EXPECT_EQ(tables.BodDiagSnapshot->Address, 9);
    EXPECT_EQ(view.DiagFirstShow, 1);
    view.ShowDiagnosticsFor(pemo);
    EXPECT_EQ(view.Grid.caption(), "Диагностика: Pemo-IP");
    EXPECT_EQ(view.DiagFirstShow, 0);
    EXPECT_EQ(view.gridObjectLine(), 4);
    view.ShowDiagnosticsFor(mirta);
    EXPECT_EQ(view.Grid.caption(), "Диагностика: Kavo-Mirta(Soren),Vilna");
    EXPECT_EQ(tables.DiagSnapshot->Address, 5);
    EXPECT_EQ(tables.DiagSnapshot->Line, 2);
    // A group node closes the grid; a relay moves an open grid to an empty panel.
    view.ShowDiagnosticsFor(group);
    EXPECT_EQ(face(), None);
    EXPECT_EQ(view.Grid.caption(), "Диагностика");
    view.DiagItemClick(mirta);
    view.ShowDiagnosticsFor(relay);
    EXPECT_EQ(face(), Panel);
    EXPECT_EQ(view.Panel.caption(), "Диагностика");
    EXPECT_EQ(tables.DiagSnapshot->Address, 0);
}

// A selection of every family in the tree while the view is open on either face, as the
// window's click makes it: the face it moves to, the selector of the poll's view, the device the
// polls follow (every other snapshot reset) and the layout shown.
TEST_F(View, SelectionOfEveryFamilyFromEitherFace) {
    const int openGrid = add(ObjectType::KavoMirta, 1, 0, 1);
    const int openPanel = add(ObjectType::Gulen, 1, 0, 1);
    struct Case {
        int type, num1, num2, num3;
        Face from, to;
        int selector;                 // DiagFirstShow after it; 7: left as it was
        int diagAddress, bodAddress;  // 0: reset
        std::string caption;          // of the face shown; empty: not checked
    };
    const std::vector<Case> cases = {
        // A group moves the panel to the grid and then hides that too.
        {ObjectType::Group, 0, 0, 0, Panel, None, 7, 0, 0, ""},
        {ObjectType::KavoMirta, 5, 0, 3, Panel, Grid, 0, 5, 0, "Диагностика: Kavo-Mirta(Soren),Vilna"},
        {ObjectType::KavoMirtaC, 5, 0, 3, Grid, Grid, 0, 5, 0, "Диагностика: Kavo-Mirta-С"},
        {ObjectType::Gulen, 2, 0, 4, Grid, Panel, 0, 2, 0, "Диагностика-Gulen"},
        {ObjectType::ConcentratorInput, 7, 3, 1, Grid, Panel, 1, 0, 7, "Диагностика-Концентратор"},
        {ObjectType::HodanUnit, 7, 2, 1, Panel, Panel, 1, 0, 7, "Диагностика-Hodan БО"},
        {ObjectType::BrisaTavel, 8, 4, 2, Panel, Grid, 1, 0, 8, "Диагностика: Brisa/Tavel"},
        {ObjectType::PemoInput, 101, 3, 2, Grid, Grid, 0, 101, 0, "Диагностика: Pemo-IP"},
        {ObjectType::BlockOutput, 1, 1, 1, Grid, Panel, 7, 0, 0, "Диагностика"},
        {ObjectType::BlockOutput2, 1, 1, 4, Panel, Grid, 7, 0, 0, "Диагностика: Ulmen(интерфейсн.)"},
        {ObjectType::BodBrisa, 3, 0, 1, Panel, Grid, 7, 0, 3, "Диагностика: Brisa-М/Tavel-М"},
        // A section keeps the face; its unit's grid is shown.
        {ObjectType::SectionOmbra, 3, 100, 1, Grid, Grid, 7, 0, 0, "Диагностика: Ombra/Ombra-М"},
        {ObjectType::SectionOmbra, 3, 100, 1, Panel, Panel, 7, 0, 0, "Диагностика"},
        {ObjectType::UnitBrisa, 3, 203, 1, Grid, Grid, 7, 0, 0, ""},
        // A type without a branch leaves the face as it was.
        {ObjectType::DevLineCamera, 1, 0, 0, Grid, Grid, 7, 0, 0, ""},
    };
    for (const Case& c : cases) {
        const int node = add(c.type, c.num1, c.num2, c.num3);
        view.DiagItemClick(c.from == Grid ? openGrid : openPanel);
        ASSERT_EQ(face(), c.from) << "type " << c.type;
        view.DiagFirstShow = 7;
        tables.DiagSnapshot->Address = 99;
        tables.BodDiagSnapshot->Address = 99;
        view.ShowDiagnosticsFor(node);
        EXPECT_EQ(face(), c.to) << "type " << c.type;
        EXPECT_EQ(view.shownNode(), node);
        EXPECT_EQ(view.DiagFirstShow, c.selector) << "type " << c.type;
        EXPECT_EQ(tables.DiagSnapshot->Address, c.diagAddress) << "type " << c.type;
        EXPECT_EQ(tables.BodDiagSnapshot->Address, c.bodAddress) << "type " << c.type;
        if (c.diagAddress) EXPECT_EQ(tables.DiagSnapshot->Line, c.num3) << "type " << c.type;
        if (!c.caption.empty())
            EXPECT_EQ(c.to == Panel ? view.Panel.caption() : view.Grid.caption(), c.caption) << "type " << c.type;
        view.DiagItemClick(node);  // closes the view again
        ASSERT_EQ(face(), None) << "type " << c.type;
    }
}

TEST_F(View, UdpPemoBlockValuesFromTheUdpTable) {
    using namespace kavox::udp;
    view.DiagItemClick(add(ObjectType::PemoInput, 255, 1, 0));
    auto& d = tables.Kavo2Sys->Line[3].Dev[kPemoDevice];
    d.Inputs.assign(8, kavox::tables::TAlarmUnit{});
    d.Outputs.assign(8, kavox::tables::TAlarmUnit{});
    for (auto& u : d.Inputs) {
        Cur(u, kNoLink) = 0;
        Cur(u, kState) = 0;
        Cur(u, kWas) = 0;
        Cur(u, kEnabled) = 1;
    }
    Cur(d.Inputs[0], kState) = 1;
    Cur(d.Inputs[1], kWas) = 1;
    Cur(d.Inputs[2], kEnabled) = 0;
    Cur(d.Inputs[3], kNoLink) = 1;
    for (auto& u : d.Outputs) Cur(u, kNoLink) = 0, Cur(u, kOutState) = 0;
    Cur(d.Outputs[1], kOutState) = 1;
    d.Flag1 = true;
    d.Flag2 = true;
    view.ShowKavo2Diag(2, 3, kPemoDevice);  // another kind: nothing
    EXPECT_EQ(view.Grid.cell(1, 1), "?");
    view.ShowKavo2Diag(1, 3, kPemoDevice);
    EXPECT_EQ(view.Grid.cell(1, 1), "Тревога");
    EXPECT_EQ(view.Grid.cell(2, 1), "Нет");
    EXPECT_EQ(view.Grid.cell(1, 2), "Норма");
    EXPECT_EQ(view.Grid.cell(2, 2), "Было");
    EXPECT_EQ(view.Grid.cell(1, 3), "-");
    EXPECT_EQ(view.Grid.cell(2, 3), "Выкл");
    EXPECT_EQ(view.Grid.cell(1, 4), "Нет связи!");
    EXPECT_EQ(view.Grid.cell(1, 11), "Выкл");
    EXPECT_EQ(view.Grid.cell(1, 12), "Вкл");
    EXPECT_EQ(view.Grid.cell(1, 10), "Есть");
    EXPECT_EQ(view.Grid.cell(2, 10), "Было");
    view.ShowKavo2Diag(1, 255, kPemoDevice);  // outside the table: nothing
}

TEST_F(View, ProcessingUnitNodesAndTheRepliesTheyShow) {
    auto& unit = tables.KavoSys->Dev[0][11];
    unit.Units.assign(200, kavox::tables::TDd{});
    unit.State[0] = 1;
    unit.Units[0].Present = true;
    const int bod = add(ObjectType::BodOmbra, 12, 0, 1);
    const int section = add(ObjectType::SectionOmbra, 12, 300, 1);
    const int detector = add(ObjectType::UnitOmbra, 12, 301, 1);
    view.DiagItemClick(bod);
    ASSERT_EQ(face(), Grid);
    // A selected section shows its whole unit; the unit's reply fills its rows and matrix.
    view.ShowDiagnosticsFor(section);
    EXPECT_EQ(view.Grid.colCount(), 53);
    kavox::serial::TKavoReply r{};
    r[1] = 0xFE;
    r[2] = 12;
    r[3] = 0x66;
    r[4] = 0x31;
    r[6] = 1;
    view.ShowParamTable(0, 11, r);
    EXPECT_EQ(view.Grid.cell(1, 1), "<1>");
    EXPECT_EQ(view.Grid.cell(3, 3), "[0]");
    // A reply of another unit on the line changes nothing.
    view.Grid.set(1, 1, "");
    r[2] = 13;
    view.ShowParamTable(0, 11, r);
    EXPECT_EQ(view.Grid.cell(1, 1), "");
    // The detection unit's own layout; at a lost link of its unit it is laid out anew, as itself.
    view.ShowDiagnosticsFor(detector);
    EXPECT_EQ(view.Grid.colCount(), 4);
    view.Grid.set(3, 1, "Да [1]");
    view.ShowBodDiag(ObjectType::BodOmbra, 0);
    EXPECT_EQ(view.Grid.colCount(), 4);
    EXPECT_EQ(view.Grid.cell(2, 9), "Уровень сигнала");
    EXPECT_EQ(view.Grid.cell(3, 1), "");
}

TEST_F(View, BridgeGridInTheLomarMUlmenEdition) {
    view.attach(&tables, &tree, 2);
    const int input = add(ObjectType::BlockInput, 1, 2, 3);
    view.DiagItemClick(input);
    ASSERT_EQ(face(), Grid);
    EXPECT_EQ(view.Grid.caption(), "Диагностика: Lomar-М-Ulmen");
    std::array<std::array<std::string, 2>, 7> cells;
    for (auto& row : cells) row = {"Нет [0]", "Да [1]"};
    view.ShowBridgeDiag(cells);
    EXPECT_EQ(view.Grid.cell(1, 7), "Нет [0]");
    EXPECT_EQ(view.Grid.cell(3, 7), "Да [1]");
    // Selected again: the layout anew, its value cells empty.
    view.ShowDiagnosticsFor(input);
    EXPECT_EQ(view.Grid.cell(1, 7), "");
    EXPECT_EQ(view.Grid.cell(0, 7), "ИУ1");
}

}  // namespace
