// The console's object logic over real device tables: the title of every object type, what a
// selection does to the diagnostics area, the time-mark boxes and the plan mailbox record, the
// context menu per type and state, the tool-bar layout and the wheel's arrow keys.
#include "server/console/objectconsole.h"

#include "server/udp/udpframes.h"
#include "tests/server/console/consoleobjects.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

using namespace kavox::console;
using kavox::server::lang::LangTexts;
using kavox::tables::DeviceTables;
using kavox::consoletest::object;
using kavox::tables::SCfgObj;

// FillLangDefaults fills the texts in place, so the Russian titles and captions expected below are
// the built-in ones and must be changed together with those defaults.
LangTexts defaults() {
    LangTexts x;
    kavox::server::lang::FillLangDefaults(x);
    return x;
}

SCfgObj udp(SCfgObj o, std::string address = "10.0.0.5", int port = 950) {
    o.UdpUse = true;
    o.UdpAddress = std::move(address);
    o.UdpPort = port;
    return o;
}

// googletest builds a new fixture for each test, so edits to env and the tables never reach
// another test. Within one test they do accumulate, and many of the cases below rely on the state
// left by the lines before them.
class Console : public ::testing::Test {
protected:
    LangTexts texts = defaults();
    ConsoleEnv env;
    std::unique_ptr<DeviceTables> tables = std::make_unique<DeviceTables>();

    // Reads env and the tables as they are at the moment of the call, so a test changes one field
    // and selects again to see its effect.
    Selection select(const SCfgObj& o, bool marksShown = false) { return SelectObject(o, env, *tables, texts, marksShown); }
    // The flag first matters for the root group, which offers N6 and N21 with it and nothing
    // without it.
    MenuPlan menu(const SCfgObj& o, bool first = false) { return PlanPopupMenu(o, first, true, env, *tables, texts); }
    // The visible items other than N15, with the caption of those whose caption is set here.
    std::map<std::string, std::string> shown(const MenuPlan& p) {
        // A map sorts by item name, so comparisons check which items are visible and not their
        // order in the menu. Comparing whole maps also fails on an unexpected extra item.
        std::map<std::string, std::string> out;
        for (int i = 0; i < kMenuItemCount; ++i) {
            const auto item = static_cast<MenuItem>(i);
            // N15 is skipped even when visible, so no expectation built on this helper says
            // anything about it.
            if (item == MenuItem::N15 || !p[static_cast<std::size_t>(i)].Visible) continue;
            // An empty string for another item, such as Dk_pdi, means that its caption is not
            // compared here, not that the caption is empty.
            const bool captioned = item == MenuItem::OnOff_pdi || item == MenuItem::Off_pdi ||
                                   item == MenuItem::OnOff2_pdi || item == MenuItem::ConnectBlock_pdi;
            out[MenuItemName(item)] = captioned ? p[static_cast<std::size_t>(i)].Caption : "";
        }
        return out;
    }
};

TEST_F(Console, TitleOfEveryObjectType) {
    // These numbers must be set for the whole table: types 5, 6 and 7 have no title without their
    // ports, and type 71 prints TabloPortNum itself, which is why its title says 7 although the
    // object's own number is 1.
    env.LomarPortNum = 2;
    env.VoskelPortNum = 3;
    env.AdamPortNum = 4;
    env.TabloPortNum = 7;
    // Applies a change to a copy of the object, so that a case needing an extra field still fits
    // in one table row.
    auto with = [](SCfgObj o, auto change) {
        change(o);
        return o;
    };
    struct Case {
        SCfgObj obj;
        int edition;
        std::string title;
    };
    // Titles are compared exactly, trailing spaces included. Several numbers are derived: for type
    // 28, Num2 203 splits into section 203 / 100 = 2 and detector 203 % 100 + 1 = 4; for type 43,
    // output 5 is shown as ВК 5 - 3 = 2; a call input 5 is paired with output 2 in the same way.
    // Input 9 reads as Вскрытие in edition 0, while in edition 2 input 5 does.
    const std::vector<Case> cases = {
        {object(0, 0, 0, 0, "Периметр"), 0, "Группа: \"Периметр\""},
        {object(1, 5, 0, 3), 0, "Kavo-Mirta:5 Кан:3"},
        {with(object(1, 5, 0, 3), [](SCfgObj& o) { o.AdamOff = 1; }), 0, "Kavo-Mirta24:5 Кан:3"},
        {with(object(1, 5, 0, 3), [](SCfgObj& o) { o.AdamOff = 2; }), 0, "Kavo-Mirta(Б):5 Кан:3"},
        {with(object(1, 5, 0, 3), [](SCfgObj& o) { o.AdamOff = 3; }), 0, "Kavo-Soren:5 Кан:3"},
        {with(object(1, 5, 0, 3), [](SCfgObj& o) { o.AdamOff = 4; }), 0, "Hodan:5 Кан:3"},
        {with(object(1, 5, 0, 3), [](SCfgObj& o) { o.AdamOff = 5; }), 0, "Vilna-1л:5 Кан:3"},
        {with(object(1, 5, 0, 3), [](SCfgObj& o) { o.AdamOff = 9; }), 0, "Kavo-Mirta:5 Кан:3"},
        {with(udp(object(1, 5, 0, 3)), [](SCfgObj& o) { o.AdamOff = 5; }), 0, "Vilna-1л:5 Кан:10.0.0.5::950"},
        {object(111, 6, 0, 2), 0, "Kavo-Mirta-С:6 Кан:2"},
        {udp(object(111, 6, 0, 2)), 0, "Kavo-Mirta-С:6 Кан:10.0.0.5::950"},
        {object(8, 1, 0, 4), 0, "Fjorn:1 Кан:4"},
        {udp(object(9, 2, 0, 4)), 0, "Gulen:2 Кан:4"},
        {object(91, 3, 0, 4), 0, "Pelta:3 Кан:4"},
        {object(2, 7, 3, 1), 0, "Концентратор:7 СД:3 Кан:1"},
        {udp(object(2, 7, 3, 1)), 0, "Концентратор:7 СД:3 Кан:10.0.0.5::950"},
        {object(21, 7, 2, 1), 0, "Hodan БО:7 СД:2 Кан:1"},
        {object(10, 8, 4, 2), 0, "Brisa/Tavel:8 ЧЭ:4 Кан:2"},
        {udp(object(10, 8, 4, 2)), 0, "Brisa/Tavel:8 ЧЭ:4 Кан:10.0.0.5::950"},
        {object(3, 1, 2, 9), 0, "Канал:1 БЛ:2 Вскрытие"},
        {with(object(3, 1, 2, 2), [](SCfgObj& o) { o.Tordal = true; }), 0, "Канал:1 БЛ:2 СД:2 + ИУ:2"},
        {with(object(3, 1, 2, 5), [](SCfgObj& o) { o.ConnectBlock = true; }), 0, "Канал:1 БЛ:2 СД:5 + ИУ:2"},
        {with(object(3, 1, 2, 3), [](SCfgObj& o) { o.OutType = 3; }), 0, "Канал:1 БЛ:2 СД:3 Kavo-Sorena"},
        {with(object(3, 1, 2, 3), [](SCfgObj& o) { o.OutType = 7; }), 0, "Канал:1 БЛ:2 СД:3 Sterk"},
        {object(3, 1, 2, 3), 0, "Канал:1 БЛ:2 СД:3  "},
        {object(3, 1, 2, 5), 2, "Канал:1 БЛ:2 Вскрытие"},
        {object(3, 1, 2, 3), 2, "Канал:1 БЛ:2 СД:3"},
        {with(object(33, 4, 9, 1), [](SCfgObj& o) { o.OutType = 6; }), 0, "Канал:4 БЛ:9 СД:1 Brisa/Tavel"},
        {object(4, 2, 3, 1), 0, "Канал:2 БЛ:3 ИУ:1"},
        {object(4, 2, 3, 1), 2, "Канал:2 БЛ:3 ИУ:1"},
        {object(43, 2, 7, 3), 0, "Канал:2 БЛ:7 ИУ:3"},
        {object(43, 2, 7, 5), 0, "Канал:2 БЛ:7 ВК:2"},
        {object(41, 1, 5, 2), 0, "ТВ-камера:1-05-2"},
        {with(object(42, 0, 0, 7),
              [](SCfgObj& o) {
                  // The title puts IconPath[1] first and IconPath[0] after it in brackets, then
                  // the third number padded to three digits, 7 becoming 007.
                  o.IconPath[0] = "SN123";
                  o.IconPath[1] = "Ворота";
              }),
         0, "ТВ-камера:\nВорота(SN123)\n-007"},
        {object(5, 2, 1, 0), 0, "Монитор:2 ТВ-камера:0"},
        {object(51, 3, 4, 0), 0, "Монитор:3 ТВ-камера:4"},
        {object(52, 6, 0, 0), 0, "ТВ-камера:6"},
        {object(6, 12, 0, 0), 0, "ТВ-камера:12"},
        {object(7, 2, 3, 0), 0, "Адам-406x/4168:002-3"},
        {object(71, 1, 0, 0, "Табло КПП"), 0, "Инф.табло:7 Табло КПП"},
        {object(11, 0, 3, 2), 0, "Pemo-IP Кан:2 СД:3"},
        {with(object(11, 0, 3, 2), [](SCfgObj& o) { o.Tordal = true; }), 0, "Pemo-IP Кан:2 СД:3 + ИУ:3"},
        {with(object(11, 0, 5, 2), [](SCfgObj& o) { o.ConnectBlock = true; }), 0, "Pemo-IP Кан:2 СД:5 + ИУ:2"},
        {udp(object(11, 0, 3, 2)), 0, "Pemo-IP Кан:10.0.0.5::950 СД:3"},
        {with(udp(object(11, 0, 3, 2)), [](SCfgObj& o) { o.Tordal = true; }), 0,
         "Pemo-IP Кан:10.0.0.5::950 СД:3 + ИУ:3"},
        {object(12, 0, 4, 2), 0, "Pemo-IP Кан:2 ИУ:4"},
        {udp(object(12, 0, 4, 2)), 0, "Pemo-IP Кан:10.0.0.5::950 ИУ:4 "},
        {with(object(24, 0, 0, 0),
              [](SCfgObj& o) {
                  // The two addresses come from entries 0 and 3 and are joined with a semicolon;
                  // the type 25 and 200 cases show entry 0 alone.
                  o.IconPath[0] = "10.1.1.1";
                  o.IconPath[3] = "10.1.1.2";
              }),
         0, "Nelka-IP:10.1.1.1; 10.1.1.2"},
        {with(object(25, 0, 0, 0), [](SCfgObj& o) { o.IconPath[0] = "10.1.1.3"; }), 0, "ONVIF-камера:10.1.1.3"},
        {with(object(200, 0, 0, 0), [](SCfgObj& o) { o.IconPath[0] = "10.1.1.4"; }), 0, "Сетевое устр-во:10.1.1.4"},
        {object(26, 3, 0, 1), 0, "Brisa-М/Tavel-М Кан:1 БОД:3"},
        {object(29, 3, 0, 1), 0, "Ombra/Ombra-М Кан:1 БОД:3"},
        {udp(object(29, 3, 0, 1)), 0, "Ombra/Ombra-М Кан:10.0.0.5::950 БОД:3"},
        {object(27, 3, 200, 1), 0, "Brisa-М/Tavel-М Кан:1 БОД:3 Участок:2"},
        {udp(object(27, 3, 200, 1)), 0, "Brisa-М/Tavel-М Кан:10.0.0.5::950 БОД:3 Участок:2 "},
        {object(30, 3, 400, 1), 0, "Ombra/Ombra-М Кан:1 БОД:3 Участок:4"},
        {object(28, 3, 203, 1), 0, "Brisa-М/Tavel-М  Кан:1 БОД:3 Участок:2 ДД:4"},
        {udp(object(28, 3, 203, 1)), 0, "Brisa-М/Tavel-М Кан:10.0.0.5::950 БОД:3 Участок:2 ДД:4"},
        {object(31, 3, 110, 1), 0, "Ombra/Ombra-М Кан:1 БОД:3 Участок:1 ДД:11 "},
        {with(object(32, 4, 0, 0), [](SCfgObj& o) { o.OutType = 2; }), 0, "DevLine-камера:4 Поток:2"},
        {object(100, 1, 1, 1), 0, ""},
    };
    // The edition is set anew for every row, so a row with edition 2 does not affect the one after
    // it.
    for (const Case& c : cases) {
        env.Edition = c.edition;
        EXPECT_EQ(select(c.obj).Title, c.title) << "type " << c.obj.Type;
    }
    // Matrix, TV-output and relay objects are titled only while their port is set.
    env = {};
    // The same three objects had titles in the table above; resetting env, which clears the port
    // numbers, is what empties them.
    for (const SCfgObj& o : {object(5, 2, 1, 0), object(6, 12, 0, 0), object(7, 2, 3, 0)})
        EXPECT_EQ(select(o).Title, "") << "type " << o.Type;
}

TEST_F(Console, SelectionWritesThePlanMailboxRecord) {
    SCfgObj out = object(43, 2, 7, 5, "Прожектор");
    out.IconVisible = true;
    const Selection s = select(out);
    // For output 5 the icon name carries type 44 and number 5 - 3 = 2 instead of 43 and 5, in step
    // with the ВК:2 of the title. Plan icons are found by this name, so both numbers matter.
    EXPECT_EQ(s.IconName, "img_44_2_7_2");
    EXPECT_TRUE(s.IconVisible);
    EXPECT_EQ(s.StatusText, "Прожектор (Канал:2 БЛ:7 ВК:2)");

    // The root group: its name alone; a type without a title: the name and empty brackets.
    EXPECT_EQ(select(object(0, 0, 0, 0, "Система")).StatusText, "Система");
    // The brackets are dropped for the root group alone; an empty title does not remove them for
    // another type.
    EXPECT_EQ(select(object(100, 0, 0, 0, "Точка")).StatusText, "Точка ()");

    // A detection unit hides its plan icon from then on.
    SCfgObj unit = object(28, 3, 203, 1, "ДД");
    // The flag starts as true so that the test can tell a cleared flag from one that was never
    // set.
    unit.IconVisible = true;
    const Selection u = select(unit);
    EXPECT_TRUE(u.ClearIconVisible);
    EXPECT_FALSE(u.IconVisible);
    // The icon name keeps the raw Num2 of 203, which the title would split into section and
    // detector.
    EXPECT_EQ(u.IconName, "img_28_3_203_1");
}

TEST_F(Console, SelectionFillsTheTimeMarkBoxes) {
    SCfgObj o = object(3, 1, 1, 2);
    o.Metka = true;
    // Eight values for the times and two for the tolerance fill the ten boxes in that order, so 2
    // and 15 must come out last.
    o.MarkTime = {1, 30, 9, 0, 24, 59, 0, 0};
    o.MarkTolerance = {2, 15};
    const Selection s = select(o, true);
    EXPECT_EQ(s.MarkItems, (std::array<int, 10>{1, 30, 9, 0, 24, 59, 0, 0, 2, 15}));
    EXPECT_TRUE(s.MarksShown);
    EXPECT_FALSE(select(o, false).MarksShown) << "a hidden panel stays hidden";
    // The boxes need both the object's Metka and a panel that is already shown; here the panel is
    // shown and the missing Metka alone hides them.
    o.Metka = false;
    EXPECT_FALSE(select(o, true).MarksShown);
}

TEST_F(Console, SelectionShowsARunningProtectionDeviceCommand) {
    env.UlmenVersion = 1;
    // Table indexes start at 0 while object numbers start at 1, so this entry is channel 1, block
    // 2, input 3, the one that object(3, 1, 2, 3) names.
    auto& in = tables->DarvoSys->Kanal[0].Bl[1].Sd[2];
    in.Tordal = true;
    in.LastAlarm = 80;
    SCfgObj o = object(3, 1, 2, 3);
    o.Tordal = true;
    // The gauge position is scaled from LastAlarm: 80 gives 200, a factor of 2.5.
    EXPECT_EQ(select(o).GaugeProgress, 200);
    in.LastAlarm = 0;
    // A value of 0 means that no command is running, and the result is then empty rather than a
    // gauge at position 0.
    EXPECT_EQ(select(o).GaugeProgress, std::nullopt);

    // Type 33 reads the second table, indexed here by channel and then block. UlmenVersion is
    // still 1, so it is the object's type that selects this table.
    auto& in2 = tables->DarvoSys2->Bl[0][1].Sd[2];
    in2.Tordal = true;
    in2.LastAlarm = 200;
    SCfgObj o2 = object(33, 1, 2, 3);
    o2.Tordal = true;
    // The factor differs from the one for type 3: 200 gives 1000, which is 5 times the value.
    EXPECT_EQ(select(o2).GaugeProgress, 1000);
}

TEST_F(Console, SelectionOfMatrixCameras) {
    env.LomarPortNum = 1;
    // For type 5 the first number, 2, goes to the monitor and the second, 1, to the camera.
    const Selection s = select(object(5, 2, 1, 0));
    EXPECT_EQ(s.LomarCamera, 1);
    EXPECT_EQ(s.LomarSelMonitor, 2);
    EXPECT_EQ(s.LomarSelCamera, 1);
    const Selection q = select(object(52, 6, 0, 0));
    // Type 52 has no monitor, so that field stays empty and the first number, 6, is the camera.
    EXPECT_EQ(q.LomarSelMonitor, std::nullopt);
    EXPECT_EQ(q.LomarSelCamera, 6);
    // With the port cleared the same object yields empty fields, so the selection asks nothing of
    // the matrix.
    env.LomarPortNum = 0;
    const Selection off = select(object(5, 2, 1, 0));
    EXPECT_EQ(off.LomarCamera, std::nullopt);
    EXPECT_EQ(off.LomarSelMonitor, std::nullopt);
}

TEST_F(Console, MenuOfTheRootAndOfTypesWithoutCommands) {
    using M = std::map<std::string, std::string>;
    EXPECT_EQ(shown(menu(object(0, 0, 0, 0), true)), (M{{"N6", ""}, {"N21", ""}}));
    EXPECT_EQ(shown(menu(object(0, 0, 0, 0), false)), M{});
    // These types get an empty menu whatever the tables hold at their defaults, with the same
    // numbers used for each.
    for (int type : {5, 24, 25, 32, 42, 51, 52, 71, 100, 200})
        EXPECT_EQ(shown(menu(object(type, 1, 1, 1))), M{}) << "type " << type;
    // Captions are reset at every opening.
    const MenuPlan p = menu(object(0, 0, 0, 0));
    // The captions are filled even though this plan shows no item, which is why they are read with
    // At and not through shown.
    EXPECT_EQ(At(p, MenuItem::OnOff_pdi).Caption, "Включить/Выключить");
    EXPECT_EQ(At(p, MenuItem::Off_pdi).Caption, "Закрыть");
    EXPECT_EQ(At(p, MenuItem::Dk_pdi).Caption, "ДК");
    EXPECT_EQ(At(p, MenuItem::OnOffAll_pdi).Caption, "Выключить все");
}

TEST_F(Console, MenuOfLineDevicesByState) {
    using M = std::map<std::string, std::string>;
    // Type 1 takes its address from Num1 and its line from Num3, both less 1 as indexes: object(1,
    // 5, 0, 3) is Dev[2][4].
    auto& sensor = tables->KavoSys->Dev[2][4];  // line 3, address 5
    // State 100 means switched off, so the item offers to switch on; state 1 below turns the
    // caption round.
    sensor.State[0] = 100;
    EXPECT_EQ(shown(menu(object(1, 5, 0, 3))),
              (M{{"OnOff_pdi", "Включить"}, {"Control_pdi", ""}, {"N11", ""}, {"N8", ""}, {"Dk_pdi", ""}}));
    sensor.State[0] = 1;
    // A type 8 object with the same numbers reads the same table entry. The at call throws, and so
    // fails the test, if the item is not visible.
    EXPECT_EQ(shown(menu(object(8, 5, 0, 3))).at("OnOff_pdi"), "Выключить");

    auto& conc = tables->KavoSys->Dev[0][6];  // line 1, address 7
    conc.State[2] = 1;
    // For a concentrator input Dk_pdi depends on this flag of the table, held per input; the type
    // 1 sensor above gets the item without it.
    conc.DkAllowed[2] = false;
    EXPECT_EQ(shown(menu(object(2, 7, 3, 1))),
              (M{{"OnOff_pdi", "Выключить"}, {"Control_pdi", ""}, {"N11", ""}, {"N8", ""}, {"N9", ""}}));
    conc.DkAllowed[2] = true;
    conc.State[2] = 100;
    EXPECT_EQ(shown(menu(object(2, 7, 3, 1))),
              (M{{"OnOff_pdi", "Включить"}, {"Control_pdi", ""}, {"N11", ""}, {"N8", ""}, {"N9", ""}, {"Dk_pdi", ""}}));

    for (int type : {9, 91, 10, 26, 29})
        EXPECT_EQ(shown(menu(object(type, 1, 1, 1))), (M{{"Control_pdi", ""}, {"N11", ""}, {"Dk_pdi", ""}})) << type;
    // Num2 is 100 so that the types which split it get section 1.
    for (int type : {21, 27, 28, 30, 31})
        EXPECT_EQ(shown(menu(object(type, 1, 100, 1))), (M{{"Control_pdi", ""}})) << type;
}

TEST_F(Console, MenuOfSerialPemoInputsAndOutputs) {
    using M = std::map<std::string, std::string>;
    auto& block = tables->KavoSys->Dev[1][100];  // the Pemo-IP block of line 2
    SCfgObj in = object(11, 0, 3, 2);
    in.DK = true;
    // State and PrevState differ on purpose: the caption follows PrevState, where 100 means off,
    // while State tells whether there is a link.
    block.State[2] = 1;
    block.PrevState[2] = 100;
    EXPECT_EQ(shown(menu(in)), (M{{"OnOff_pdi", "Включить"}, {"Dk_pdi", ""}, {"Control_pdi", ""}}));
    block.State[2] = 10;  // no link: only the control item
    EXPECT_EQ(shown(menu(in)), (M{{"Control_pdi", ""}}));

    // A protection-device input: switched off, then open and closed by its position.
    block.State[2] = 1;
    // The flag is set in the table and not on the object, so it is the table that turns this input
    // into a protection device here. PrevState[2] is still 100, hence the switch-on item.
    block.TordalFlag[2] = true;
    EXPECT_EQ(shown(menu(in)), (M{{"OnOff2_pdi", "Включить"}}));
    block.PrevState[2] = 1;
    // Outputs follow the eight inputs in PrevState, so index 8 + 2 is output 3, the one paired
    // with input 3. Its level 101 is what allows a command; the position flag then decides between
    // open and close.
    block.PrevState[10] = 101;
    block.PositionFlag[2] = false;
    EXPECT_EQ(shown(menu(in)), (M{{"OnOff_pdi", "Открыть"}}));
    block.PositionFlag[2] = true;
    EXPECT_EQ(shown(menu(in)), (M{{"Off_pdi", "Закрыть"}}));
    // Any command is withdrawn once the paired output is no longer at 101, although the input
    // itself is still switched on.
    block.PrevState[10] = 1;
    EXPECT_EQ(shown(menu(in)), M{});

    SCfgObj out = object(12, 0, 2, 2);
    // Output 2 is index 8 + 1 = 9. Level 101 offers to switch off, 100 to switch on, and 10 leaves
    // the menu empty.
    block.PrevState[9] = 101;
    EXPECT_EQ(shown(menu(out)), (M{{"OnOff_pdi", "Выключить"}}));
    block.PrevState[9] = 100;
    EXPECT_EQ(shown(menu(out)), (M{{"OnOff_pdi", "Включить"}}));
    block.PrevState[9] = 10;
    EXPECT_EQ(shown(menu(out)), M{});
}

TEST_F(Console, MenuOfUdpPemoInputsAndOutputs) {
    using M = std::map<std::string, std::string>;
    namespace U = kavox::udp;
    env.UdpAddressList = {"10.0.0.9", "10.0.0.5"};
    auto& block = tables->Kavo2Sys->Line[1].Dev[U::kPemoDevice];
    // The inputs and outputs are sized before use, as the test writes to index 2 of both.
    block.Inputs.resize(8);
    block.Outputs.resize(8);
    SCfgObj in = udp(object(11, 0, 3, 2));
    in.DK = true;
    // Cur gives access to the current value of a field, so the assignment changes the table
    // directly.
    U::Cur(block.Inputs[2], U::kEnabled) = 1;
    EXPECT_EQ(shown(menu(in)), (M{{"OnOff_pdi", "Выключить"}, {"Dk_pdi", ""}, {"Control_pdi", ""}}));
    U::Cur(block.Inputs[2], U::kEnabled) = 0;
    // A switched-off input loses Dk_pdi and Control_pdi here, whereas the serial block keeps both
    // for an input that is off.
    EXPECT_EQ(shown(menu(in)), (M{{"OnOff_pdi", "Включить"}}));
    // From here the input's state and the level of output 3 choose the item. kEnabled is still 0
    // and does not hold the command back.
    block.Inputs[2].Tordal = true;
    U::Cur(block.Inputs[2], U::kState) = 0;
    U::Cur(block.Outputs[2], U::kOutState) = 1;
    EXPECT_EQ(shown(menu(in)), (M{{"OnOff_pdi", "Открыть"}}));
    U::Cur(block.Inputs[2], U::kState) = 1;
    EXPECT_EQ(shown(menu(in)), (M{{"Off_pdi", "Закрыть"}}));
    // Level -1 of the paired output removes the command even though the input's state would still
    // call for closing.
    U::Cur(block.Outputs[2], U::kOutState) = -1;
    EXPECT_EQ(shown(menu(in)), M{});

    SCfgObj out = udp(object(12, 0, 3, 2));
    U::Cur(block.Outputs[2], U::kOutState) = 0;
    EXPECT_EQ(shown(menu(out)), (M{{"OnOff_pdi", "Включить"}, {"OnOffAll_pdi", ""}}));
    // A block that does not answer: an input offers nothing, an output only "switch all off".
    block.NoAnswer = true;
    EXPECT_EQ(shown(menu(in)), M{});
    EXPECT_EQ(shown(menu(out)), (M{{"OnOffAll_pdi", ""}}));
    // The block answers again, so the empty menus that follow come from the address or port alone.
    // Even OnOffAll_pdi is gone, although a silent block still offered it.
    block.NoAnswer = false;
    // Addresses that name no configured line, an empty address, a port not above 0: nothing.
    for (const SCfgObj& bad :
         {udp(object(12, 0, 3, 2), "10.0.0.77"), udp(object(12, 0, 3, 2), ""), udp(object(12, 0, 3, 2), "10.0.0.5", 0)})
        EXPECT_EQ(shown(menu(bad)), M{}) << bad.UdpAddress << ":" << bad.UdpPort;
}

TEST_F(Console, MenuOfBlockLineObjects) {
    using M = std::map<std::string, std::string>;
    env.UlmenVersion = 1;
    auto& bl = tables->DarvoSys->Kanal[0].Bl[1];  // channel 1, block 2
    SCfgObj plain = object(3, 1, 2, 2);
    EXPECT_EQ(shown(menu(plain)), (M{{"Control_pdi", ""}}));
    // UlmenVersion and Metka change together here, so the expected menu is that of both and does
    // not show which one brings a given item.
    env.UlmenVersion = 3;
    plain.Metka = true;
    EXPECT_EQ(shown(menu(plain)), (M{{"Control_pdi", ""}, {"N11", ""}, {"Dk_pdi", ""}, {"Metka_pdi", ""}}));
    env.UlmenVersion = 1;

    // A call input: the caption follows its output's level (version 1 reads it from State).
    SCfgObj call = object(3, 1, 2, 5);
    call.ConnectBlock = true;
    // The call flag is set on the object and in the table. Input 5 is paired with output 5 - 3 =
    // 2, which is Iu[1].
    bl.Sd[4].ConnectBlock = true;
    // Level 2 means that no outgoing call is active, so the item offers to start one; level 1
    // offers to end it.
    bl.Iu[1].State = 2;
    EXPECT_EQ(shown(menu(call)), (M{{"ConnectBlock_pdi", "Послать исходящий вызов"}}));
    bl.Iu[1].State = 1;
    EXPECT_EQ(shown(menu(call)), (M{{"ConnectBlock_pdi", "Завершить исходящий вызов"}}));

    // A protection-device input by its state; none while its command runs.
    SCfgObj barrier = object(3, 1, 2, 1);
    barrier.Tordal = true;
    // State 1 offers to open, 21 to close, and a state such as 10 that is neither gives no item at
    // all.
    for (auto [state, expected] :
         {std::pair{1, M{{"OnOff_pdi", "Открыть"}}}, std::pair{21, M{{"Off_pdi", "Закрыть"}}}, std::pair{10, M{}}}) {
        bl.Sd[0].State = state;
        EXPECT_EQ(shown(menu(barrier)), expected) << state;
    }
    bl.Sd[0].State = 1;
    // State 1 offered to open just above, so it is the nonzero LastAlarm that empties the menu. It
    // is set to -1 afterwards, as a leftover 50 would still count as a running command.
    bl.Sd[0].LastAlarm = 50;
    EXPECT_EQ(shown(menu(barrier)), M{});
    bl.Sd[0].LastAlarm = -1;

    // Lomar-M-Ulmen: only input 1 of a protection device, by the device bit and the output level.
    env.Edition = 2;
    env.UlmenVersion = 3;
    // Sd[0].State stays at 1 through these three checks: the device bit in Value picks open or
    // close, and the output level must be 101 for either to appear.
    bl.Iu[0].State = 101;
    bl.Sd[0].Value = 0;
    EXPECT_EQ(shown(menu(barrier)), (M{{"Control_pdi", ""}, {"OnOff_pdi", "Открыть"}}));
    bl.Sd[0].Value = 1;
    EXPECT_EQ(shown(menu(barrier)), (M{{"Control_pdi", ""}, {"Off_pdi", "Закрыть"}}));
    bl.Iu[0].State = 2;
    EXPECT_EQ(shown(menu(barrier)), (M{{"Control_pdi", ""}}));

    // Outputs: version 1 and 2 "on" is 1, the Lomar-M-Ulmen edition's 101.
    bl.Iu[2].State = 101;
    EXPECT_EQ(shown(menu(object(4, 1, 2, 3))), (M{{"OnOff_pdi", "Выключить"}}));
    // The edition is the one thing changed here, with UlmenVersion still 3. The same level 101
    // that meant on a line earlier now reads as not on.
    env.Edition = 0;
    EXPECT_EQ(shown(menu(object(4, 1, 2, 3))), (M{{"OnOff_pdi", "Включить"}}));
    bl.Iu[2].State = 1;
    EXPECT_EQ(shown(menu(object(4, 1, 2, 3))), (M{{"OnOff_pdi", "Выключить"}}));
    // The type 41 object has the same numbers, yet it offers to switch on while output 3 is at 1,
    // so its caption does not follow that level.
    EXPECT_EQ(shown(menu(object(41, 1, 2, 3))), (M{{"OnOff_pdi", "Включить"}}));
}

TEST_F(Console, MenuOfVersionTwoBlockObjects) {
    using M = std::map<std::string, std::string>;
    auto& bl = tables->DarvoSys2->Bl[3][8];  // channel 4, block 9
    SCfgObj in = object(33, 4, 9, 6);
    // Dk_pdi and N11 come and go together with the object's DK flag; no table field changes
    // between these two checks.
    in.DK = true;
    EXPECT_EQ(shown(menu(in)), (M{{"Control_pdi", ""}, {"N11", ""}, {"Dk_pdi", ""}}));
    in.DK = false;
    EXPECT_EQ(shown(menu(in)), (M{{"Control_pdi", ""}}));
    in.ConnectBlock = true;
    // Input 6 is paired with output 6 - 3 = 3, which is Iu[2].
    bl.Iu[2].State = 2;
    EXPECT_EQ(shown(menu(in)), (M{{"ConnectBlock_pdi", "Послать исходящий вызов"}}));

    SCfgObj barrier = object(33, 4, 9, 2);
    barrier.Tordal = true;
    // For this type the item follows Value, 0 for open and 1 for close, where type 3 in edition 0
    // went by State. A nonzero LastAlarm hides it in the same way.
    bl.Sd[1].Value = 0;
    EXPECT_EQ(shown(menu(barrier)), (M{{"OnOff_pdi", "Открыть"}}));
    bl.Sd[1].Value = 1;
    EXPECT_EQ(shown(menu(barrier)), (M{{"Off_pdi", "Закрыть"}}));
    bl.Sd[1].LastAlarm = 3;
    EXPECT_EQ(shown(menu(barrier)), M{});

    // Outputs 4..6 are the second group.
    bl.Iu2[1].State = 1;
    EXPECT_EQ(shown(menu(object(43, 4, 9, 5))), (M{{"OnOff_pdi", "Выключить"}, {"N8", ""}}));
    EXPECT_EQ(shown(menu(object(43, 4, 9, 2))), (M{{"OnOff_pdi", "Включить"}, {"N8", ""}}));
}

TEST_F(Console, MenuOfTvOutputsAndRelays) {
    using M = std::map<std::string, std::string>;
    // Output 13 is left untouched, so the pair of checks also shows that setting one output does
    // not spill into its neighbour.
    tables->VoskelSys->SetOutput(12, true);
    EXPECT_EQ(shown(menu(object(6, 12, 0, 0))), (M{{"OnOff_pdi", "Выключить"}}));
    EXPECT_EQ(shown(menu(object(6, 13, 0, 0))), (M{{"OnOff_pdi", "Включить"}}));
    // The module number counts from 1 and the channel from 0: Num1 2 is Module[1], while Num2 3 is
    // State[3] as it stands.
    tables->Adam4068Sys->Module[1].State[3] = 100;
    EXPECT_EQ(shown(menu(object(7, 2, 3, 0))), (M{{"OnOff_pdi", "Включить"}}));
    tables->Adam4068Sys->Module[1].State[3] = 101;
    EXPECT_EQ(shown(menu(object(7, 2, 3, 0))), (M{{"OnOff_pdi", "Выключить"}}));
}

TEST_F(Console, AddressesOutsideTheTablesGiveNoCommands) {
    // Each object has one number out of range, such as channel 8 of a relay module whose channels
    // start at 0, output 0 of a type that counts from 1, or output 7 where a block has two groups
    // of three. Even Control_pdi must be absent, since the lookup would otherwise index past a
    // table.
    for (const SCfgObj& o : {object(2, 7, 13, 1), object(2, 102, 1, 1), object(1, 1, 0, 257), object(3, 5, 1, 1),
                             object(33, 1, 129, 1), object(43, 1, 1, 7), object(4, 1, 1, 0), object(7, 256, 0, 0),
                             object(7, 1, 8, 0), object(6, 481, 0, 0), object(11, 0, 9, 2), object(12, 0, 5, 2)})
        EXPECT_EQ(shown(menu(o)), (std::map<std::string, std::string>{})) << o.Type << " " << o.Num1 << " " << o.Num2;
}

TEST(ConsoleToolBar, LayoutByWidth) {
    // Display boards in use: the full row from 722 px on; below it nothing changes.
    const auto boards = ToolBarLayout(800, true, ResizeSource::Form);
    // ASSERT stops the test here, because the indexes used below would be out of bounds in a
    // shorter layout.
    ASSERT_EQ(boards.size(), 14u);
    EXPECT_EQ(boards[2], (BarPlacement{"StaticText30", true, 172, 86}));
    EXPECT_EQ(boards[11], (BarPlacement{"ToolButton4", true, 538, 86}));
    // The last field takes what is left of the width less 10: 800 - 710 - 10 = 80.
    EXPECT_EQ(boards[13], (BarPlacement{"StaticText29", true, 710, 80}));
    EXPECT_TRUE(ToolBarLayout(700, true, ResizeSource::Form).empty());
    EXPECT_TRUE(ToolBarLayout(721, true, ResizeSource::ToolBar).empty());
    // At 722 the last field still gets 722 - 710 - 10 = 2 pixels, and at 721 the layout is empty,
    // so the limit is checked from both sides.
    EXPECT_EQ(ToolBarLayout(722, true, ResizeSource::Form).back(), (BarPlacement{"StaticText29", true, 710, 2}));

    // Without boards the number fields and the board reset are hidden at any width.
    for (int w : {600, 1000}) {
        // 600 is below the limit that applies with boards, so a non-empty result there shows that
        // the limit does not apply without them.
        const auto l = ToolBarLayout(w, false, ResizeSource::Form);
        int hidden = 0;
        for (const auto& p : l)
            if (!p.Visible) ++hidden;
        EXPECT_EQ(hidden, 10) << w;
    }
    const auto form = ToolBarLayout(1000, false, ResizeSource::Form);
    // The last field moves left to 258 and is widened by the same rule: 1000 - 258 - 10 = 732.
    EXPECT_EQ(form.back(), (BarPlacement{"StaticText29", true, 258, 732}));
    EXPECT_EQ(form[form.size() - 2], (BarPlacement{"ToolButton3", true, 172, 86}));
    const auto bar = ToolBarLayout(1000, false, ResizeSource::ToolBar);
    // A resize reported by the tool bar puts ToolButton3 at 170 and one from the form at 172, with
    // the same width, so the two sources are not interchangeable.
    EXPECT_EQ(bar[bar.size() - 2], (BarPlacement{"ToolButton3", true, 170, 86}));
}

TEST(ConsoleWheel, TowardsTheUserIsDown) {
    EXPECT_EQ(WheelKey(-120), WheelArrow::Down);
    // Zero belongs to the Down side, so Up needs a value above 0.
    EXPECT_EQ(WheelKey(0), WheelArrow::Down);
    EXPECT_EQ(WheelKey(120), WheelArrow::Up);
}

}  // namespace
