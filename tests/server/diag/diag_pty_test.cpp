// The diagnostics views fed by the line poll over a real port: devsim's sensor and unit models on
// a pseudo-terminal answer the poll, the view opened by the menu command follows the device, and
// the grid cells and panel boxes show what the device reported, until its link is lost.
#include "tests/server/poll/pollpty.h"

#include "server/diag/diagview.h"

using namespace kavox::polltest;
using kavox::EventCode;
using kavox::ObjectType;

namespace {

struct DiagPty : PollPty {
    void SetUp() override {
        PollPty::SetUp();
        view.attach(&tables, &tree, 0);
    }
    // The poll with the view as its diagnostics (the line's port opened at 9600 Bd).
    void startWithView() {
        sim->start();
        (*ports)[kLine].Open(kPtyPort, 9600);
        poll = std::make_unique<kavox::poll::LinePoll>(kavox::poll::PollEnv{
            tables, settings, tree, *ports, image.get(), events, console, view, opFn, opN1, opN2, alarmFlag,
            &lomarQueue, [](int, int, int, const std::string&) {}});
        poll->StartLines(kavox::GetClock().now());
    }
    // Ticks until pred holds (at most kMaxTicks); false when it never did.
    template <class Pred>
    bool until(Pred pred, int ticks = kMaxTicks) {
        for (int n = 0; n < ticks; ++n) {
            tick();
            if (pred()) return true;
        }
        return false;
    }
    bool cellIs(int col, int row, const std::string& text) { return until([&] { return view.Grid.cell(col, row) == text; }); }
    std::string box(int n) const { return view.Panel.item("StaticText" + std::to_string(n))->text; }
    int picture(int n) const { return view.Panel.item("Image" + std::to_string(n))->picture; }
    bool boxIs(int n, const std::string& text) { return until([&] { return box(n) == text; }); }
    int nodeOf(int addr, int element = 0) { return dev(addr).NodeIndex[static_cast<std::size_t>(element)]; }
    void open(int node) {
        tree.selected = node;
        ASSERT_TRUE(view.DiagItemClick(node));
    }

    kavox::diag::DiagView view;
};

TEST_F(DiagPty, MirtaGridFollowsTheSensorAndShowsItsLostLink) {
    sensor(5, "mirta", 0, ObjectType::KavoMirta);
    option(5, "level 80");
    sensor(6, "mirta", 0, ObjectType::KavoMirta);  // another sensor of the line, not shown
    option(6, "alarm on");
    startWithView();
    open(nodeOf(5));
    ASSERT_TRUE(view.GroupBox10Visible);
    ASSERT_TRUE(cellIs(1, 6, "2.49"));
    EXPECT_EQ(view.Grid.cell(1, 1), "Вкл [1]");
    for (auto [c, r] : {std::pair{1, 2}, {3, 2}, {1, 3}, {1, 4}, {3, 4}, {1, 5}, {3, 5}})
        EXPECT_EQ(view.Grid.cell(c, r), "Нет [0]") << c << "," << r;
    option(5, "alarm on");
    ASSERT_TRUE(cellIs(1, 2, "Да [1]"));
    EXPECT_EQ(view.Grid.cell(1, 3), "Да [1]");
    option(5, "tamper on");
    ASSERT_TRUE(cellIs(1, 4, "Да [1]"));
    EXPECT_EQ(view.Grid.cell(3, 4), "Да [1]");
    EXPECT_EQ(kavox::diag::cellColour(view.Grid.cell(1, 4), 1, 4), kavox::diag::CellColour::Red);
    // The sensor falls silent: the poll declares the link lost and the grid says so.
    option(5, "silent on");
    ASSERT_TRUE(until([&] { return view.Grid.cell(1, 1) == "Нет связи!"; }, 4 * kMaxTicks));
    EXPECT_EQ(view.Grid.cell(1, 6), "Нет связи!");
    EXPECT_EQ(view.Grid.cell(3, 5), "Нет связи!");
}

TEST_F(DiagPty, MirtaCGridShowsItsSettingsAndClock) {
    sensor(9, "mirtac", 111, ObjectType::KavoMirtaC);
    option(9, "setting 1 3a");
    option(9, "setting 2 07");
    option(9, "level 33");
    option(9, "clock ext");
    startWithView();
    open(nodeOf(9));
    ASSERT_TRUE(cellIs(1, 8, ".6"));
    EXPECT_EQ(view.Grid.cell(1, 9), "Такт 4");
    EXPECT_EQ(view.Grid.cell(1, 10), "2-й ярус (2Яр)");
    EXPECT_EQ(view.Grid.cell(1, 5), "Внешняя");
    EXPECT_EQ(view.Grid.cell(1, 7), "4.00");
    EXPECT_EQ(view.Grid.cell(1, 1), "Вкл [1]");
    EXPECT_EQ(view.Grid.caption(), "Диагностика: Kavo-Mirta-С");
}

TEST_F(DiagPty, GulenAndPeltaPanelsFollowTheirSensors) {
    sensor(3, "gulen", 3, ObjectType::Gulen);
    option(3, "level 00 ff");
    option(3, "sync on");
    sensor(4, "pelta", 5, ObjectType::Pelta);
    option(4, "level 00 33 ff");
    option(4, "zone 2 off");
    startWithView();

    open(nodeOf(3));
    ASSERT_TRUE(view.GroupBox4Visible);
    ASSERT_TRUE(boxIs(53, "5.00"));
    EXPECT_EQ(box(54), "0.00");
    // The elements follow once the sensor's state is known (it differs from the remembered 0).
    ASSERT_TRUE(boxIs(5, "НЕТ"));
    EXPECT_EQ(picture(4), kavox::diag::kPicAbsent);
    EXPECT_EQ(box(52), "ЕСТЬ");  // synchronised
    option(3, "alarm on");
    ASSERT_TRUE(boxIs(5, "ЕСТЬ"));
    EXPECT_EQ(picture(4), kavox::diag::kPicAlarm);
    EXPECT_EQ(box(6), "ЕСТЬ");
    EXPECT_EQ(picture(5), kavox::diag::kPicActive);

    // The selection moves the panel to the Pelta sensor.
    tree.selected = nodeOf(4);
    view.ShowDiagnosticsFor(nodeOf(4));
    EXPECT_EQ(view.Panel.caption(), "Диагностика-Pelta");
    ASSERT_TRUE(boxIs(52, "5.00"));
    EXPECT_EQ(box(53), "4.00");
    EXPECT_EQ(box(54), "0.00");
    EXPECT_EQ(box(69), "ВКЛ");
    EXPECT_EQ(box(70), "ВЫКЛ");
    EXPECT_EQ(box(71), "ВКЛ");
    option(4, "alarm 1");
    ASSERT_TRUE(boxIs(55, "ЕСТЬ"));
    EXPECT_EQ(box(59), "ЕСТЬ");
    EXPECT_EQ(box(5), "ЕСТЬ");
}

TEST_F(DiagPty, ConcentratorAndHodanPanelsFollowTheirUnits) {
    unitModel(4, "concentrator", 1, ObjectType::ConcentratorInput, {1, 2});
    unitModel(6, "hodan", 6, ObjectType::HodanUnit, {1, 2});
    startWithView();
    open(nodeOf(4, 0));
    ASSERT_TRUE(view.GroupBox4Visible);
    ASSERT_EQ(view.DiagFirstShow, 1);
    // Inputs 1 and 2 guarded once the unit took the mask; every output present (bits clear).
    ASSERT_TRUE(boxIs(52, "ВКЛ"));
    ASSERT_TRUE(boxIs(53, "ВЫКЛ"));
    EXPECT_EQ(box(69), "ЕСТЬ");
    EXPECT_EQ(box(59), "НЕТ");
    option(4, "alarm 2");
    ASSERT_TRUE(boxIs(60, "ЕСТЬ"));
    EXPECT_EQ(picture(60), kavox::diag::kPicActive);
    EXPECT_EQ(box(59), "НЕТ");

    tree.selected = nodeOf(6, 1);
    view.ShowDiagnosticsFor(nodeOf(6, 1));
    EXPECT_EQ(view.Panel.caption(), "Диагностика-Hodan БО");
    EXPECT_EQ(box(11), "Тревога \"0\"");
    option(6, "mode on");
    ASSERT_TRUE(boxIs(2, "ВКЛ"));
    option(6, "alarm 1");
    ASSERT_TRUE(boxIs(55, "ЕСТЬ"));
    EXPECT_EQ(box(7), "ЕСТЬ");
    EXPECT_EQ(box(5), "ЕСТЬ");
    EXPECT_EQ(box(56), "НЕТ");
}

TEST_F(DiagPty, BrisaGridShowsTheExtendedReplyOfItsElementPair) {
    unitModel(7, "brisa", 7, ObjectType::BrisaTavel, {1, 3});
    dev(7).FilterOn[6] = 1;  // element 3 has a filter on; element 4 none
    dev(7).SensorParams[2] = {5, 6, -1};
    startWithView();
    open(nodeOf(7, 2));  // the element-3 object
    ASSERT_EQ(view.Grid.cell(0, 7), "ЧЭ3");
    // The unit's cable measurements: element 3's level in data bytes 8 and 9 (0x47 0x48).
    ASSERT_TRUE(cellIs(3, 8, "18248"));
    EXPECT_EQ(view.Grid.cell(3, 12), "18762");
    EXPECT_EQ(view.Grid.cell(1, 7), "Норма");
    EXPECT_EQ(view.Grid.cell(1, 11), "Выкл");
    EXPECT_EQ(view.Grid.cell(1, 10), "Да [1]");  // trigger byte 0x4C: bits 2, 3, 6
    EXPECT_EQ(view.Grid.cell(1, 12), "Да [1]");
    EXPECT_EQ(view.Grid.cell(1, 8), "Нет [0]");
    EXPECT_EQ(view.Grid.cell(5, 8), "5");
    EXPECT_EQ(view.Grid.cell(5, 9), "6");
    EXPECT_EQ(view.Grid.cell(5, 10), "");
    option(7, "alarm 3");
    ASSERT_TRUE(cellIs(1, 3, "Да [1]"));
    EXPECT_EQ(view.Grid.cell(1, 1), "Нет [0]");
}

TEST_F(DiagPty, PemoGridShowsItsInputsAndOutputs) {
    addDevice(101, 11, ObjectType::PemoInput);
    model(101, {"kind pemo", "enabled fb", "input 2 on", "output 3 on"});
    startWithView();
    open(nodeOf(101));
    EXPECT_EQ(view.Grid.cell(1, 1), "?");
    ASSERT_TRUE(cellIs(1, 2, "Тревога"));
    EXPECT_EQ(view.Grid.cell(1, 1), "Норма");
    EXPECT_EQ(view.Grid.cell(1, 3), "-");
    EXPECT_EQ(view.Grid.cell(2, 3), "Выкл");
    EXPECT_EQ(view.Grid.cell(1, 13), "Вкл");
    EXPECT_EQ(view.Grid.cell(1, 11), "Выкл");
}

// A processing unit's grid is laid out anew (its values emptied) when the poll declares that unit's
// link lost, whichever of its nodes is shown (the unit, a section, a detection unit), and only
// then: another unit of the same kind on the line losing its link leaves the grid alone.
TEST_F(DiagPty, ProcessingUnitGridEmptiedAtItsOwnLinkLossOnly) {
    constexpr int kShown = 5, kOther = 6;
    settings.KavoNoAnswerTicks[kLine] = 3;
    addProcessingUnit(kShown, ObjectType::BodBrisa, {0, 1});
    const int unitNode = nodeOf(kShown), sectionNode = this->sectionNode[1];
    const int detectionNode = dev(kShown).Units[1].NodeIndex;
    model(kShown, {"kind brisam", "unit 1 01"});
    addProcessingUnit(kOther, ObjectType::BodBrisa, {0});
    model(kOther, {"kind brisam"});
    startWithView();

    struct Case {
        const char* shown;
        int node;
        int col, row;  // a value cell the poll fills for that node
    };
    for (const Case& c : {Case{"unit", unitNode, 1, 1}, Case{"section", sectionNode, 1, 1},
                          Case{"detection unit", detectionNode, 3, 2}}) {
        SCOPED_TRACE(c.shown);
        option(kShown, "silent off");
        option(kOther, "silent off");
        ASSERT_TRUE(until([&] {
            return dev(kShown).State[0] != EventCode::NoLink && dev(kOther).State[0] != EventCode::NoLink;
        }, 4 * kMaxTicks));
        tree.selected = c.node;
        if (!view.GroupBox10Visible) ASSERT_TRUE(view.DiagItemClick(c.node));
        view.ShowDiagnosticsFor(c.node);
        ASSERT_TRUE(view.GroupBox10Visible);
        ASSERT_TRUE(until([&] { return !view.Grid.cell(c.col, c.row).empty(); }, 4 * kMaxTicks));

        // The other unit's link lost: the shown values stay.
        option(kOther, "silent on");
        ASSERT_TRUE(until([&] { return dev(kOther).State[0] == EventCode::NoLink; }, 4 * kMaxTicks));
        EXPECT_FALSE(view.Grid.cell(c.col, c.row).empty()) << "wiped by the other unit's link loss";

        // Its own link lost: the layout anew, every value empty.
        option(kShown, "silent on");
        ASSERT_TRUE(until([&] { return dev(kShown).State[0] == EventCode::NoLink; }, 4 * kMaxTicks));
        EXPECT_EQ(view.Grid.cell(c.col, c.row), "") << "old values kept after the link loss";
    }
}

}  // namespace
