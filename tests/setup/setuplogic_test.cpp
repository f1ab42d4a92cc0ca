// The configurator's logic without a window: the panel description, object descriptions and icon
// names, the address-conflict table, the tree editor's operations with their prompts and plan
// reports, and the mailbox timer step.
#include "common/areas/planareas.h"
#include "setup/operatoredit.h"
#include "setup/selection.h"
#include "setup/setupfile.h"
#include "setup/treeeditor.h"
#include "setup/typecatalog.h"
#include "tests/setup/setuprecords.h"
#include "tests/support/testfakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kavox;
using namespace kavox::setup;
using kavox::areas::TOutObj;
using kavox::setup::testing::rec;

namespace {

// Takes the record by value, so the caller's record stays as it was. The port is always 4001, so
// two records made here can differ in transport only by their address text, and a description
// shows the pair as "A::4001".
ini::ObjectRecord udp(ini::ObjectRecord r, std::string address) {
    r.UdpUse = true;
    r.UdpAddress = std::move(address);
    r.UdpPort = 4001;
    return r;
}

// An editor over its own tree, port table and mailbox, with every prompt scripted.
struct EditorBox {
    SetupDocument doc;
    TOutObj cfg{};
    EditorContext ctx;
    ScriptedPrompt prompt;
    std::vector<std::string> events;  // beeps, waits, timer holds, selections
    // Constructed from ctx before the constructor body fills it, and tests go on changing ctx
    // later (planInUse, edition, devices), so the editor has to work on the live context. Keep ctx
    // declared above it.
    TreeEditor editor{ctx};

    // The callbacks capture this, so a box must stay where it was built: a copy or a moved box
    // would still report into the old one.
    EditorBox() {
        NewDocument(doc, "/opt/kavox/", "Система");
        ctx.tree = &doc.tree;
        ctx.portOwner = &doc.portOwner;
        ctx.cfg = &cfg;
        // Selecting through this callback both moves the tree's selection and leaves an event,
        // while a direct doc.tree.select leaves none. The exact event lists below depend on that
        // difference.
        ctx.selectNode = [this](TreeNode* n) {
            doc.tree.select(n);
            events.push_back("select " + n->obj.rec.Name);
        };
        ctx.holdTimer = [this](bool hold) { events.push_back(hold ? "hold" : "release"); };
        ctx.beep = [this] { events.push_back("beep"); };
        // Returns at once instead of sleeping and records what the mailbox holds at that moment.
        // In a series each report overwrites the one before, so this is the only place where the
        // intermediate ones can be seen.
        ctx.wait = [this](unsigned ms) {
            events.push_back("wait " + std::to_string(ms) + " " + areas::readText(cfg.IconName) + " cmd " +
                             std::to_string(cfg.Command));
        };
        // The prompt is installed globally, not per editor, so two boxes must not be alive at
        // once. The destructor takes it out again, otherwise later code would call into a
        // destroyed object.
        SetPrompt(&prompt);
    }
    ~EditorBox() { SetPrompt(nullptr); }

    // Goes straight to the tree, past the editor: no duplicate, nesting or port check, no prompt,
    // no plan report and no port claim. A test that needs an owned port has to set portOwner
    // itself.
    TreeNode* put(TreeNode* parent, ini::ObjectRecord r) {
        SetupObject o;
        o.rec = std::move(r);
        return doc.tree.addChild(parent, std::move(o), 7);
    }
    // Turns the numbers a user sees into zero-based list indexes. Address 5 and port 3 become
    // first 4 and third 2, and the editor makes Num1 5 and Num3 3 of them again. It fits only
    // lists whose first entry stands for 1.
    PanelValues line(int pos, int address, int port, std::string name = "dev") const {
        PanelValues v;
        v.position = pos;
        v.name = std::move(name);
        v.first = address - 1;
        v.second = 0;
        v.third = port - 1;
        return v;
    }
};

}  // namespace

// Positions are indexes into the edition's type list, not object types: position 11, for instance,
// finds a record of type 91 in the editor test.
TEST(SetupPanel, ListsCaptionsAndFieldsByPosition) {
    PanelTexts t;
    // Ulmen: blocks 01..15, inputs 1..8 and the tamper input at position 8 (Num3 9).
    PanelSpec p = DescribePanel(kEditionBase, 1, 1, t, {}, false);
    EXPECT_EQ(p.first.caption, "Канал");
    ASSERT_EQ(p.second.items.size(), 15u);
    EXPECT_EQ(p.second.items.front(), "01");
    // Num3 is the list index plus one. The last of the nine entries therefore gives 9, the value
    // that DescribeObject turns back into "Вскрытие" for a type 3 record in the base edition.
    ASSERT_EQ(p.third.items.size(), 9u);
    EXPECT_EQ(p.third.items[8], "Вскрытие");
    EXPECT_TRUE(p.connectedObject && p.extraInfo && !p.pindarFields);
    EXPECT_EQ(p.picture, 1);
    // Ulmen-M: blocks to 99, outputs ИУ1..3 and ВК1..3.
    p = DescribePanel(kEditionBase, 2, 2, t, {}, false);
    EXPECT_EQ(p.second.items.back(), "99");
    // Both kinds of output share one numbering: ВК1 has index 3 and so Num3 4, ВК2 has Num3 5.
    // Descriptions and icon names undo this by subtracting 3.
    EXPECT_EQ(p.third.items, (std::vector<std::string>{"ИУ1", "ИУ2", "ИУ3", "ВК1", "ВК2", "ВК3"}));
    // Hodan addresses 001..004; relay outputs from 0; line devices up to COM 256.
    p = DescribePanel(kEditionBase, 12, 2, t, {}, false);
    EXPECT_EQ(p.first.items, (std::vector<std::string>{"001", "002", "003", "004"}));
    // Being listed does not make a port acceptable: the add test asks for port 256 at position 9
    // and is refused.
    EXPECT_EQ(p.third.items.back(), "256");
    EXPECT_TRUE(p.transport && p.portField);
    p = DescribePanel(kEditionBase, 14, 2, t, {}, false);
    // This list starts at 0, so its first label equals its index, unlike the lists that start at
    // 1. The index-plus-one rule must not be applied to the label here.
    EXPECT_EQ(p.second.items.front(), "0");
    EXPECT_EQ(p.second.items.size(), 8u);
    EXPECT_EQ(p.first.items.back(), "255");
    // Pemo-IP: the address list holds "255" only and stays hidden.
    p = DescribePanel(kEditionBase, 18, 2, t, {}, false);
    EXPECT_FALSE(p.first.shown);
    // The single hidden entry keeps index 0 valid and matches the Num1 of 255 that the type 11 and
    // 12 records carry in the other tests.
    EXPECT_EQ(p.first.items, std::vector<std::string>{"255"});
    EXPECT_FALSE(p.extraInfo);
    // Built names hide the name field.
    for (int pos : {6, 28}) {
        SCOPED_TRACE(pos);
        EXPECT_FALSE(DescribePanel(kEditionBase, pos, 2, t, {}, false).nameShown);
    }
    EXPECT_TRUE(DescribePanel(kEditionBase, 28, 2, t, {}, false).cameraWindow);
    // Lomar-M-TV devices are listed packed; none known reads "Не определено".
    p = DescribePanel(kEditionBase, 4, 2, t, {{"A", "S1"}, {"C", "S3"}}, false);
    // The leading number is the place in the device list counted from 1, not part of the device's
    // own data: "C" is second, so it reads 2.
    EXPECT_EQ(p.first.items, (std::vector<std::string>{"1-A(S1)", "2-C(S3)"}));
    EXPECT_TRUE(p.first.wide);
    // The placeholder is an ordinary list entry and can be chosen like one, so add has to check
    // the device list itself before it builds a camera.
    EXPECT_EQ(DescribePanel(kEditionBase, 4, 2, t, {}, false).first.items, std::vector<std::string>{"Не определено"});
    // Network devices: the address field; the Pindar fields only with the integration on.
    EXPECT_EQ(DescribePanel(kEditionBase, 29, 2, t, {}, false).addressCaption, "IP-адрес или сетевое имя");
    EXPECT_TRUE(DescribePanel(kEditionBase, 1, 2, t, {}, true).pindarFields);
    // The type lists of the editions.
    EXPECT_EQ(TypeListTexts(kEditionBase, t).size(), 30u);
    EXPECT_EQ(TypeListTexts(kEditionUlmen, t)[3], "ТВ-камера Lomar");
    EXPECT_EQ(TypeListTexts(kEditionLomarMTv, t).size(), 1u);
}

TEST(SetupSelection, DescriptionsIconNamesAndTheSelectionReport) {
    PanelTexts t;
    struct Case {
        ini::ObjectRecord r;
        int edition;
        std::string text;
        bool integration;
    };
    // The next records differ from plain ones by one field each, to show that the text depends on
    // flags as well as on the address: Tordal adds the output number, OutType 6 adds a suffix,
    // ConnectBlock joins sensor and output.
    ini::ObjectRecord sensorTordal = rec(3, 1, 2, 3);
    sensorTordal.Tordal = true;
    ini::ObjectRecord sensorKind = rec(3, 1, 2, 3);
    sensorKind.OutType = 6;
    ini::ObjectRecord pemoBlock = udp(rec(11, 255, 5, 2), "A");
    pemoBlock.ConnectBlock = true;
    ini::ObjectRecord dev = rec(200, 0, 0, 0);
    // A network device has no numeric address; its host text is kept in the first icon path, and
    // the description and the conflict check both read it there.
    dev.IconPath[0] = "10.0.0.5";
    // Packed numbers are taken apart here. For type 4, Num3 5 lies past the three ИУ outputs, so
    // it reads ВК 5 - 3 = 2. For type 28, Num2 203 is section 203 / 100 = 2 and ДД 203 % 100 + 1 =
    // 4. Type 5 shows Num2 8 as camera 7. A UDP record shows address and port in place of the
    // channel. Edition 2 has the tamper input at Num3 5 instead of 9. An unlisted type gives an
    // empty text.
    const std::vector<Case> cases = {
        {rec(0, 0, 0, 0, "Система"), 0, "Группа: \"Система\"", false},
        {rec(4, 2, 7, 5), 0, "Канал:2 БЛ:7 ВК:2", false},
        {rec(4, 2, 7, 2), 0, "Канал:2 БЛ:7 ИУ:2", false},
        {udp(rec(1, 12, 0, 3), "A"), 0, "Kavo-Mirta:12 Кан:A::4001", true},
        {rec(1, 12, 0, 3), 0, "Kavo-Mirta:12 Кан:3", true},
        {rec(91, 12, 0, 2), 0, "Pelta:12 Кан:2", true},
        {rec(2, 4, 3, 1), 0, "Концентратор:4 СД:3 Кан:1", true},
        {sensorTordal, 0, "Канал:1 БЛ:2 СД:3 + ИУ:3", true},
        {sensorKind, 0, "Канал:1 БЛ:2 СД:3 Brisa/Tavel", true},
        {rec(3, 1, 2, 9), 0, "Канал:1 БЛ:2 Вскрытие", true},
        {rec(3, 1, 2, 5), 2, "Кан:1 БЛ:2 Вскрытие", true},
        {pemoBlock, 0, "Pemo-IP Кан:A::4001 СД:5 - ИУ:2", true},
        {rec(12, 255, 3, 2), 0, "Pemo-IP Кан:2 ИУ:3 ", false},
        {rec(28, 4, 203, 1), 0, "Brisa-М/Tavel-М  Кан:1 БОД:4 Участок:2 ДД:4", true},
        {rec(31, 4, 203, 1), 0, "Ombra/Ombra-М Кан:1 БОД:4 Участок:2 ДД:4 ", true},
        {rec(27, 4, 300, 1), 0, "Brisa-М/Tavel-М Кан:1 БОД:4 Участок:3", false},
        {rec(41, 1, 2, 3), 0, "ТВ-камера:1-02-3", false},
        {rec(5, 2, 8, 0), 0, "Монитор:2 ТВ-камера:7", false},
        {rec(6, 7, 0, 0), 0, "ТВC-камера:007", false},
        {rec(7, 12, 3, 0), 0, "Адам-406x/4168:012-3", false},
        {rec(71, 0, 5, 0, "Табло"), 0, "Инф.табло: Кан:9 Табло", false},
        {dev, 0, "Сетевое устр-во:10.0.0.5", false},
        {rec(99, 0, 0, 0), 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The 9 is the channel shown for the type 71 board. It comes from the caller, since the
        // record has no such number; the other rows ignore it.
        const ObjectDescription d = DescribeObject(c.r, c.edition, t, 9);
        EXPECT_EQ(d.text, c.text);
        EXPECT_EQ(d.integration, c.integration);
    }

    // Icon names with and without the Ulmen-M substitution, and their way back.
    struct Icon {
        ini::ObjectRecord r;
        bool ulmenM;
        std::string name;
    };
    // With the substitution on, an output of type 4 becomes 43 for Num3 1 to 3 and 44 above that,
    // where Num3 drops by 3: 4_2_7_5 turns into 44_2_7_2. Sensors change only their type, 3 to 33,
    // and type 1 is left alone.
    for (const Icon& i : std::vector<Icon>{{rec(4, 2, 7, 5), true, "img_44_2_7_2"},
                                           {rec(4, 2, 7, 5), false, "img_4_2_7_5"},
                                           {rec(4, 2, 7, 2), true, "img_43_2_7_2"},
                                           {rec(3, 1, 3, 4), true, "img_33_1_3_4"},
                                           {rec(3, 1, 3, 4), false, "img_3_1_3_4"},
                                           {rec(1, 5, 0, 3), true, "img_1_5_0_3"}}) {
        SCOPED_TRACE(i.name);
        EXPECT_EQ(SetupIconName(i.r, i.ulmenM), i.name);
        // The way back needs the same ulmenM flag that made the name. Type 44 must get its 3 added
        // again, or a click on ВК2 would select ИУ2.
        const areas::IconAddress a = ReportedObject(i.name, i.ulmenM);
        EXPECT_EQ(a, (areas::IconAddress{i.r.Type, i.r.Num1, i.r.Num2, i.r.Num3}));
    }
    EXPECT_EQ(ReportedObject("img_44_1_3_2", true), (areas::IconAddress{4, 1, 3, 5}));

    // The root's report: img_0_0_0_0, its name without brackets, command 1 written last.
    TOutObj cfg{};
    SetupObject root;
    root.rec.Name = "Система";
    ReportSelection(&cfg, root, 0, t, 0, true);
    EXPECT_EQ(areas::readText(cfg.IconName), "img_0_0_0_0");
    EXPECT_EQ(areas::readText(cfg.StatusText), "Система");
    EXPECT_EQ(cfg.Command, areas::kCmdSelectIcon);
    // An even counter means the text write has been closed, so a reader may take the texts. The
    // mailbox test below shows a reader holding back while a write is open.
    EXPECT_EQ(cfg.TextGeneration % 2, 0);
    // An object's status text carries its description; a DD loses its plan icon.
    SetupObject dd;
    dd.rec = rec(28, 4, 203, 1, "ДД");
    // Set beforehand so that the false below can only come from the report, which changes the
    // caller's record as well as the mailbox.
    dd.rec.IconVisible = true;
    ReportSelection(&cfg, dd, 0, t, 0, true);
    EXPECT_FALSE(dd.rec.IconVisible);
    EXPECT_EQ(cfg.IconVisible, 0);
    EXPECT_EQ(areas::readText(cfg.StatusText), "ДД (Brisa-М/Tavel-М  Кан:1 БОД:4 Участок:2 ДД:4)");
    // A network device leaves the mailbox alone.
    TOutObj untouched{};
    SetupObject net;
    net.rec = dev;
    ReportSelection(&untouched, net, 0, t, 0, true);
    EXPECT_EQ(untouched.Command, 0);
    EXPECT_EQ(areas::readText(untouched.IconName), "");
}

// Conflicts takes the record being added first and the one already in the tree second. Each row
// tries one direction only, so the mirrored order is not covered by a row unless it has its own.
TEST(SetupConflicts, OneRowPerCaseOfTheTable) {
    struct Case {
        const char* what;
        ini::ObjectRecord added, existing;
        bool conflict;
    };
    ini::ObjectRecord dev200a = rec(200, 0, 0, 0), dev200b = rec(200, 0, 0, 0);
    dev200a.IconPath[0] = dev200b.IconPath[0] = "host";
    // On a COM line the port number counts, on UDP the address text does: Num3 3 and 9 still
    // collide on "A", while equal Num3 on "A" and "B" do not. Type 26 allows one unit per COM port
    // whatever its Num1, but on UDP both unit and address must match. For DDs, sections 1 and 2
    // share one numbering and sections 3 and 4 another, so 105 meets 205 (both 5) but not 305.
    const std::vector<Case> cases = {
        {"1: same address, same port", rec(1, 5, 0, 3), rec(1, 5, 0, 3), true},
        {"1: same address, other port", rec(1, 5, 0, 3), rec(1, 5, 0, 4), false},
        {"1: UDP, same address text", udp(rec(1, 5, 0, 3), "A"), udp(rec(1, 5, 0, 9), "A"), true},
        {"1: UDP, other address text", udp(rec(1, 5, 0, 3), "A"), udp(rec(1, 5, 0, 3), "B"), false},
        {"111 against a processing unit", rec(111, 5, 0, 3), rec(26, 5, 0, 3), true},
        {"2 against a line device", rec(2, 5, 1, 3), rec(9, 5, 0, 3), true},
        {"2 against 2, other sensor", rec(2, 5, 1, 3), rec(2, 5, 2, 3), false},
        {"2 against 2, same sensor", rec(2, 5, 1, 3), rec(2, 5, 1, 3), true},
        {"8 against 2: address and port", rec(8, 5, 0, 3), rec(2, 5, 4, 3), true},
        {"8 against a unit: not listed", rec(8, 5, 0, 3), rec(26, 5, 0, 3), false},
        {"91: transport not considered", udp(rec(91, 5, 0, 3), "A"), rec(1, 5, 0, 3), true},
        {"21 against 1", rec(21, 2, 1, 3), rec(1, 2, 0, 3), true},
        {"21 against 2, other sensor", rec(21, 2, 1, 3), rec(2, 2, 2, 3), false},
        {"21 against 10, same element", rec(21, 2, 1, 3), rec(10, 2, 1, 3), true},
        {"10 against 9", rec(10, 5, 1, 3), rec(9, 5, 0, 3), true},
        {"10 against 10, other element", rec(10, 5, 1, 3), rec(10, 5, 2, 3), false},
        {"11 against 11, other sensor", rec(11, 255, 1, 3), rec(11, 255, 2, 3), false},
        {"11 against 12: not listed", rec(11, 255, 1, 3), rec(12, 255, 1, 3), false},
        {"26 against 26 on one COM port", rec(26, 1, 0, 3), rec(26, 2, 0, 3), true},
        {"26 against 26 on UDP, same unit and address", udp(rec(26, 1, 0, 3), "A"), udp(rec(26, 1, 0, 4), "A"), true},
        {"26 against 26 on UDP, other address", udp(rec(26, 1, 0, 3), "A"), udp(rec(26, 1, 0, 3), "B"), false},
        {"26 against 29, same address", rec(26, 1, 0, 3), rec(29, 1, 0, 3), true},
        {"27: same section, same line", rec(27, 1, 200, 3), rec(27, 1, 200, 3), true},
        {"27: same section, other line", rec(27, 1, 200, 3), rec(27, 1, 200, 4), false},
        {"28: DD in sections 1 and 2", rec(28, 1, 105, 3), rec(28, 1, 205, 3), true},
        {"28: DD in sections 1 and 3", rec(28, 1, 105, 3), rec(28, 1, 305, 3), false},
        {"31: DD in sections 3 and 4", rec(31, 1, 307, 3), rec(31, 1, 407, 3), true},
        {"200: same address", dev200a, dev200b, true},
        {"3: same input", rec(3, 1, 2, 3), rec(3, 1, 2, 3), true},
        {"3 against an output", rec(3, 1, 2, 3), rec(4, 1, 2, 3), false},
        {"other types: none", rec(51, 1, 2, 0), rec(51, 1, 2, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Conflicts(c.added, c.existing), c.conflict);
    }
}

TEST(SetupConflicts, DdOrderRuleAndGroupNames) {
    SetupTree tree;
    tree.reset("Система");
    SetupObject unit, section2, dd;
    unit.rec = rec(26, 4, 0, 3);
    section2.rec = rec(27, 4, 200, 3);
    // Section 2, index 3, on the unit with address 4 and port 3. The candidates below use the same
    // unit and port, so only section and index decide.
    dd.rec = rec(28, 4, 203, 3, "DD");
    TreeNode* u = tree.addChild(tree.root(), unit, 7);
    TreeNode* s = tree.addChild(u, section2, 7);
    TreeNode* d = tree.addChild(s, dd, 7);
    std::string order;
    // 105 and 203 are different addresses, so the duplicate rule alone would pass them. The order
    // rule stops them because index 5 in section 1 is not below index 3 in section 2; the blocking
    // node is returned and the reason goes to the out string.
    EXPECT_EQ(FindConflict(tree, rec(28, 4, 105, 3), &order), d);
    EXPECT_EQ(order, "Адрес ДД участка 1 должен быть меньше, чем  адрес ДД участка 2!");
    order.clear();
    // Index 2 in section 1 is below 3, so both rules are met and null means the address is free.
    EXPECT_EQ(FindConflict(tree, rec(28, 4, 102, 3), &order), nullptr);
    // Groups have no address, so their name is what collides, and the root counts as a group too.
    // The reason string may be left out.
    EXPECT_EQ(FindConflict(tree, rec(0, 0, 0, 0, "Система")), tree.root());
}

TEST(SetupNesting, WhatMayStandUnderWhat) {
    struct Case {
        int parent, child;
        bool allowed;
    };
    // The pairs are checked by type alone. 33 and 43, the substituted types seen in icon names,
    // have to nest like 3 and 4. Sections belong to their own kind of unit: 26 takes 27 and 29
    // takes 30, but 26 does not take 30.
    for (const Case& c : std::vector<Case>{{0, 200, true},
                                           {0, 28, true},
                                           {1, 7, true},
                                           {1, 1, false},
                                           {3, 4, true},
                                           {3, 3, false},
                                           {33, 43, true},
                                           {14, 15, true},
                                           {15, 16, true},
                                           {16, 17, true},
                                           {26, 27, true},
                                           {26, 30, false},
                                           {29, 30, true},
                                           {27, 28, true},
                                           {30, 31, true},
                                           {4, 7, false},
                                           {51, 5, false},
                                           {200, 1, false}}) {
        SCOPED_TRACE(std::to_string(c.parent) + " holds " + std::to_string(c.child));
        EXPECT_EQ(MayHold(c.parent, c.child), c.allowed);
    }
}

TEST(SetupEditor, AddRefusesDuplicatesAndTakenPortsAndClaimsPortsLast) {
    EditorBox box;
    TreeNode* first = box.editor.add(box.line(7, 5, 3, "first"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->obj.rec.Type, 1);
    EXPECT_EQ(first->obj.rec.Num1, 5);
    EXPECT_EQ(first->obj.rec.Num3, 3);
    EXPECT_EQ(first->obj.ImageIndex, 5);
    // The port table is indexed by the port number itself, 3, not by the list index 2 that the
    // panel delivered.
    EXPECT_EQ(box.doc.portOwner[3], kPortKavo);
    EXPECT_EQ(box.cfg.Command, areas::kCmdCreateIcon);
    EXPECT_EQ(areas::readText(box.cfg.IconName), "img_1_5_0_3");
    // The timer is held before the mailbox is written and released afterwards, so a timer step
    // cannot get in between and touch a half-made report.
    EXPECT_EQ(box.events, (std::vector<std::string>{"hold", "release"}));

    // The same address on the same port: the existing node is selected and the box shown.
    box.prompt.expect("Такой объект уже существует!", PromptButton::Ok, "Ошибка");
    // The name differs, so it is the address that is refused. Sharing port 3 would be no obstacle:
    // the delete test keeps two type 1 devices on one port.
    EXPECT_EQ(box.editor.add(box.line(7, 5, 3, "second")), nullptr);
    EXPECT_EQ(box.doc.tree.selected(), first);
    // The refusal moved the selection to the existing node, and add places new objects under the
    // selected one. Without this reset the next calls would fail on nesting instead of on the
    // port.
    box.doc.tree.select(box.doc.tree.root());

    // A port held by a block-line channel, and port 256.
    box.doc.portOwner[4] = kPortUlmen;
    box.prompt.expect("Этот порт уже используется!", PromptButton::Ok, "Ошибка");
    EXPECT_EQ(box.editor.add(box.line(9, 6, 4)), nullptr);
    box.prompt.expect("Этот порт уже используется!", PromptButton::Ok, "Ошибка");
    EXPECT_EQ(box.editor.add(box.line(9, 6, 256)), nullptr);
    EXPECT_EQ(box.doc.portOwner[4], kPortUlmen);

    // Not allowed under the selected sensor: nothing happens, and the port stays free.
    TreeNode* sensor = box.put(box.doc.tree.root(), rec(3, 1, 1, 1, "sensor"));
    box.doc.tree.select(sensor);
    // No prompt is scripted here, so a message box would show up in failures() at the end. Port 8
    // staying free proves that nesting is checked before a port is claimed.
    EXPECT_EQ(box.editor.add(box.line(9, 7, 8)), nullptr);
    EXPECT_EQ(box.doc.portOwner[8], kPortFree);
    EXPECT_TRUE(sensor->children.empty());

    // An empty name; the UDP fields; the built name of an Ulmen camera (no port claimed).
    box.doc.tree.select(box.doc.tree.root());
    box.prompt.expect("Не задано имя объекта!", PromptButton::Ok, "Ошибка");
    EXPECT_EQ(box.editor.add(box.line(7, 9, 9, "")), nullptr);
    PanelValues u = box.line(7, 9, 9);
    // Only the flag is set; address and UDP port stay empty, which add refuses before it creates
    // anything.
    u.udp = true;
    box.prompt.expect("Не заданы параметры UPD-протокола (IP-адрес или Порт)!", PromptButton::Ok, "Ошибка");
    EXPECT_EQ(box.editor.add(u), nullptr);
    PanelValues cam;
    // Indexes 0, 1 and 2 stand for 1, 2 and 3, and the middle number is padded to two digits,
    // giving "ТВ:1-02-3". The name field is left empty, which is accepted because this type builds
    // its own name.
    cam.position = 16;
    cam.first = 0;
    cam.second = 1;
    cam.third = 2;
    TreeNode* c = box.editor.add(cam);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->obj.rec.Name, "ТВ:1-02-3");
    EXPECT_EQ(box.doc.portOwner[3], kPortKavo);
    // The camera's Num3 is 3 as well, so looking at port 3 alone proves little. The count shows
    // that the first device's claim is still the only one.
    EXPECT_EQ(std::count(box.doc.portOwner.begin(), box.doc.portOwner.end(), kPortKavo), 1);

    // Sections only under their unit; a network device only in a group.
    PanelValues section;
    section.position = 23;
    section.first = 0;
    box.prompt.expect("Участок может быть добавлен только к \"БОД Brisa-М/Tavel-М\"!", PromptButton::Ok, "Ошибка");
    section.name = "s";
    EXPECT_EQ(box.editor.add(section), nullptr);
    TreeNode* unit = box.editor.add(box.line(22, 4, 5, "unit"));
    ASSERT_NE(unit, nullptr);
    box.doc.tree.select(unit);
    // Index 1 is section 2, stored as Num2 200 (section times 100). Num1 4 and Num3 5 are not on
    // the panel; they are taken over from the selected unit, which is why a section cannot stand
    // alone.
    section.first = 1;
    TreeNode* s = box.editor.add(section);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->obj.rec.Num1, 4);
    EXPECT_EQ(s->obj.rec.Num2, 200);
    EXPECT_EQ(s->obj.rec.Num3, 5);
    PanelValues net;
    net.position = 29;
    net.name = "net";
    net.address = "10.0.0.5";
    box.prompt.expect("Сетевое устройство может быть добавлено только в группу!", PromptButton::Ok, "Ошибка");
    EXPECT_EQ(box.editor.add(net), nullptr);
    // Zero pending means every scripted prompt was really shown, and an empty failures list means
    // none came unasked. Both are needed to prove the exact sequence.
    EXPECT_EQ(box.prompt.pending(), 0u);
    EXPECT_TRUE(box.prompt.failures().empty());
}

TEST(SetupEditor, DeleteFreesPortsAndSendsTheSeriesForAGroup) {
    EditorBox box;
    TreeNode* a = box.put(box.doc.tree.root(), rec(1, 5, 0, 3, "a"));
    TreeNode* b = box.put(box.doc.tree.root(), rec(1, 6, 0, 3, "b"));
    // Claimed by hand because put does not do it. The table holds one owner per port, not a use
    // count, so remove has to look for other users in the tree before it frees the port.
    box.doc.portOwner[3] = kPortKavo;
    box.doc.tree.select(a);
    box.editor.remove();
    EXPECT_EQ(box.doc.portOwner[3], kPortKavo);  // b still uses it
    box.doc.tree.select(b);
    box.editor.remove();
    EXPECT_EQ(box.doc.portOwner[3], kPortFree);
    EXPECT_EQ(box.cfg.Command, areas::kCmdDeleteIcon);
    EXPECT_EQ(areas::readText(box.cfg.IconName), "img_1_6_0_3");

    // A group holding two Ulmen-M sensors, one of them with an output, with the plan in use: one
    // report 7 per descendant (deepest first), 500 ms after each, then 3 for the group; the mailbox
    // timer is held for the series.
    TreeNode* group = box.put(box.doc.tree.root(), rec(0, 0, 0, 0, "group"));
    TreeNode* s1 = box.put(group, rec(3, 1, 2, 1, "s1"));
    box.put(s1, rec(4, 1, 2, 5, "o1"));
    box.put(group, rec(3, 1, 2, 2, "s2"));
    box.ctx.planInUse = true;
    // The two removals above may have left events of their own, and the list below is compared as
    // a whole.
    box.events.clear();
    box.doc.tree.select(group);
    box.editor.remove();
    // The output goes before its sensor, so nothing is reported after its parent. Each wait shows
    // the report just written; the group's own report is last, has no wait after it and can be
    // read only from the mailbox below.
    EXPECT_EQ(box.events,
              (std::vector<std::string>{"hold", "wait 500 img_44_1_2_2 cmd 7", "wait 500 img_33_1_2_1 cmd 7",
                                        "wait 500 img_33_1_2_2 cmd 7", "release"}));
    EXPECT_EQ(box.cfg.Command, areas::kCmdDeleteIcon);
    EXPECT_EQ(areas::readText(box.cfg.IconName), "img_0_0_0_0");
    EXPECT_TRUE(box.doc.tree.root()->children.empty());
    EXPECT_EQ(box.doc.tree.selected(), box.doc.tree.root());

    // The root is never deleted.
    box.editor.remove();
    EXPECT_EQ(box.doc.tree.count(), 1);
}

TEST(SetupEditor, FindRenameAndMoves) {
    EditorBox box;
    TreeNode* g = box.put(box.doc.tree.root(), rec(0, 0, 0, 0, "Периметр"));
    TreeNode* pelta = box.put(g, rec(91, 12, 0, 2, "pelta"));
    TreeNode* other = box.put(g, rec(9, 12, 0, 3, "gulen"));

    // The match needs type, address and port: the other node has the same address 12 but another
    // type and port. A hit also becomes the selection.
    EXPECT_EQ(box.editor.find(box.line(11, 12, 2)), pelta);
    EXPECT_EQ(box.doc.tree.selected(), pelta);
    box.prompt.expect("Объект не найден!", PromptButton::Ok, "Предупреждение");
    EXPECT_EQ(box.editor.find(box.line(11, 13, 2)), nullptr);
    EXPECT_EQ(box.prompt.asked().back().icon, PromptIcon::Information);
    // With no address filled in, the search goes by name.
    PanelValues byName;
    byName.name = "gulen";
    EXPECT_EQ(box.editor.find(byName), other);

    box.prompt.expect("Такой объект уже существует!", PromptButton::Ok, "Ошибка");
    PanelValues rename;
    // The selected node is the one just found by name. Its new name belongs to the group, so the
    // rename is refused and the selection jumps to the owner of that name; hence the explicit
    // select before the next try.
    rename.name = "Периметр";
    box.editor.rename(rename);
    EXPECT_EQ(box.doc.tree.selected(), g);
    box.doc.tree.select(pelta);
    rename.name = "Пелта";
    box.editor.rename(rename);
    EXPECT_EQ(pelta->obj.rec.Name, "Пелта");

    box.events.clear();
    // Pelta is still selected and already first. At either end a move only beeps and leaves the
    // order as it is.
    box.editor.up();  // first child
    box.doc.tree.select(other);
    box.editor.down();  // last child
    EXPECT_EQ(box.events, (std::vector<std::string>{"beep", "beep"}));
    // From here on the second node stays selected while it moves, so up and then down restores the
    // starting order.
    box.editor.up();
    EXPECT_EQ(g->children.front().get(), other);
    box.editor.down();
    EXPECT_EQ(g->children.front().get(), pelta);
    EXPECT_TRUE(box.prompt.failures().empty());
}

TEST(SetupMailbox, TimerStepAnswersClicksAndDragsAndFreesTheSlot) {
    // Each side writes only to its own area: cfg carries the configurator's answers, plan the
    // reports. The test plays the plan's part by hand.
    TOutObj cfg{}, plan{};
    std::vector<std::string> seen;
    auto handler = [&](const areas::IconAddress& a, bool moved, int x, int y) {
        seen.push_back(std::to_string(a.type) + "/" + std::to_string(a.num3) + (moved ? " moved " : " click ") +
                       std::to_string(x) + "," + std::to_string(y));
    };
    // A click on a version-2 output: the object with Num3 5 is selected, 6 acknowledges.
    areas::reportIconClick(plan, "img_44_1_3_2");
    CfgTimerStep(cfg, plan, true, handler);
    EXPECT_EQ(seen, std::vector<std::string>{"4/5 click 0,0"});
    EXPECT_EQ(cfg.Command, areas::kCmdAcknowledge);
    // The plan echoes 6: the slot is freed.
    plan.Command = areas::kCmdAcknowledge;
    // The acknowledgement stays in the slot until the other side repeats it. Freed earlier, it
    // could be overwritten before it was read.
    CfgTimerStep(cfg, plan, true, handler);
    EXPECT_EQ(cfg.Command, areas::kCmdNone);
    // A drag, while the name is being rewritten: nothing this tick, the report at the next.
    plan.X = 300;
    plan.Y = 120;
    areas::beginTextWrite(plan);
    areas::writeText(plan.IconName, "img_1_5_0_3");
    // The command is already visible while the text write is still open. The step must look at the
    // write state before it acts, or it could take the new command with a half-written name.
    plan.Command = areas::kReportIconMoved;
    CfgTimerStep(cfg, plan, true, handler);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(cfg.Command, areas::kCmdNone);
    areas::endTextWrite(plan);
    CfgTimerStep(cfg, plan, true, handler);
    EXPECT_EQ(seen.back(), "1/3 moved 300,120");
    EXPECT_EQ(cfg.Command, areas::kCmdAcknowledge);
    // A name that names no object is acknowledged too.
    cfg.Command = 0;
    // The handler is not called for this name, but the report still gets its answer, so a bad name
    // cannot leave the exchange hanging.
    areas::reportIconClick(plan, "garbage");
    CfgTimerStep(cfg, plan, true, handler);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(cfg.Command, areas::kCmdAcknowledge);
}

TEST(SetupEditor, LomarMtvCamerasNeedAKnownDeviceInEveryEdition) {
    for (int edition : {kEditionBase, kEditionLomarMUlmen, kEditionLomarMTv}) {
        SCOPED_TRACE(edition);
        // A new box for each edition gives an empty device list and an unused prompt script, so
        // one edition cannot help the next to pass.
        EditorBox box;
        box.ctx.edition = edition;
        PanelValues cam;
        cam.position = edition == kEditionBase ? 4 : edition == kEditionLomarMUlmen ? 3 : 0;
        cam.name = "Камера";
        cam.first = 1;
        // Only one of the editions passes a second number: index 2 becomes Num2 3. In the others
        // -1 stands for no choice, and adding one gives the expected 0.
        cam.second = edition == kEditionLomarMUlmen ? 2 : -1;
        cam.third = 6;
        box.prompt.expect("Не определено устройство!", PromptButton::Ok, "Ошибка");
        EXPECT_EQ(box.editor.add(cam), nullptr);
        // The same panel values are accepted now, so the list is read at the time of the call.
        // Index 1 picks the second device: Num1 2, "S2" in the first icon path and its name in the
        // second.
        box.ctx.devices = {{"Пост 1", "S1"}, {"Пост 2", "S2"}};
        TreeNode* n = box.editor.add(cam);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->obj.rec.Type, 42);
        EXPECT_EQ(n->obj.rec.Num1, 2);
        EXPECT_EQ(n->obj.rec.Num2, edition == kEditionLomarMUlmen ? 3 : 0);
        EXPECT_EQ(n->obj.rec.Num3, 7);
        EXPECT_EQ(n->obj.rec.IconPath[0], "S2");
        EXPECT_EQ(n->obj.rec.IconPath[1], "Пост 2");
        EXPECT_EQ(n->picture, 11);
        EXPECT_TRUE(box.prompt.failures().empty());
    }
}

TEST(SetupOperators, DialogAcceptsAddsEditsAndDeletesWithItsRefusals) {
    operators::TSysOperatorList list;
    const OperatorTexts t;
    // An empty name and patronymic are stored as "(null)" and shown empty again.
    EXPECT_EQ(ApplyOperatorDialog(list, OperatorDlgMode::Add, 0, {"Иванов", "", "", "1"}, t), "");
    EXPECT_EQ(list.Operators[0].N1, "(null)");
    EXPECT_EQ(FieldsOf(list, 0).N2, "");
    // Sorted by surname after each change.
    EXPECT_EQ(ApplyOperatorDialog(list, OperatorDlgMode::Add, 0, {"Петров", "Пётр", "", "2"}, t), "");
    EXPECT_EQ(ApplyOperatorDialog(list, OperatorDlgMode::Add, 0, {"Алексеев", "", "", "3"}, t), "");
    ASSERT_EQ(list.Count, 3);
    EXPECT_EQ(list.Operators[0].FN, "Алексеев");
    EXPECT_EQ(list.Operators[2].FN, "Петров");
    // Refusals leave the list as it was.
    struct Refusal {
        OperatorDlgMode mode;
        OperatorFields f;
        std::string text;
    };
    // Index 1 is Иванов at this point. His row has a new password and is still a duplicate, so the
    // password is not part of an operator's identity. Deleting asks for it too.
    for (const Refusal& r :
         std::vector<Refusal>{{OperatorDlgMode::Add, {"", "a", "b", "1"}, "Не задана фамилия оператора!"},
                              {OperatorDlgMode::Add, {"Сидоров", "", "", ""}, "Не задан пароль оператора!"},
                              {OperatorDlgMode::Add, {"Иванов", "", "", "other"}, "Такой оператор уже существует!"},
                              {OperatorDlgMode::Delete, {"Иванов", "", "", ""}, "Не задан пароль оператора!"}}) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(ApplyOperatorDialog(list, r.mode, 1, r.f, t), r.text);
        EXPECT_EQ(list.Count, 3);
    }
    // Other letter case is another operator.
    EXPECT_EQ(ApplyOperatorDialog(list, OperatorDlgMode::Add, 0, {"иванов", "", "", "4"}, t), "");
    EXPECT_EQ(list.Count, 4);
    // Edit the current entry; delete one.
    EXPECT_EQ(ApplyOperatorDialog(list, OperatorDlgMode::Edit, 0, {"Борисов", "", "", "5"}, t), "");
    EXPECT_EQ(list.Operators[0].FN, "Борисов");
    // FieldsOf returns the stored password along with the names, so the delete request is
    // complete.
    EXPECT_EQ(ApplyOperatorDialog(list, OperatorDlgMode::Delete, 0, FieldsOf(list, 0), t), "");
    EXPECT_EQ(list.Count, 3);
    EXPECT_NE(list.Operators[0].FN, "Борисов");
    // The list holds at most 1000 operators.
    operators::TSysOperatorList full;
    // Filled directly rather than through the dialog, so Count has to be set by hand afterwards.
    // The new surname matches no entry, which leaves the limit as the only reason to refuse.
    for (int k = 0; k < operators::kMaxOperators; ++k)
        full.Operators[static_cast<std::size_t>(k)] = {"op" + std::to_string(k), "(null)", "(null)", "p"};
    full.Count = operators::kMaxOperators;
    EXPECT_EQ(ApplyOperatorDialog(full, OperatorDlgMode::Add, 0, {"new", "", "", "p"}, t),
              "Список операторов переполнен!");
    EXPECT_EQ(WithoutSpaces("a b  c"), "abc");
}

// Records belong to one camera when type and Num1 agree. Parent, name and the old Num2 and Num3 do
// not matter, since those two numbers are part of the window.
TEST(SetupEditor, CameraWindowGoesToEveryRecordOfTheSameDevLineCamera) {
    EditorBox box;
    TreeNode* a = box.put(box.doc.tree.root(), rec(32, 3, 0, 0, "a"));
    TreeNode* g = box.put(box.doc.tree.root(), rec(0, 0, 0, 0, "g"));
    TreeNode* b = box.put(g, rec(32, 3, 5, 5, "b"));
    TreeNode* other = box.put(g, rec(32, 4, 5, 5, "other"));
    box.doc.tree.select(g);
    // A selected group is no camera, so nothing is changed and the result, the number of records
    // written, is 0.
    EXPECT_EQ(ApplyCameraWindow(box.doc.tree, 1, 2, 3, 4), 0);
    box.doc.tree.select(b);
    // The four values go to Num2, Num3, X and Y, and a negative one is kept as it is. Both records
    // with Num1 3 are written although they sit at different levels; the one with Num1 4 keeps its
    // 5.
    EXPECT_EQ(ApplyCameraWindow(box.doc.tree, -10, 20, 640, 480), 2);
    for (TreeNode* n : {a, b}) {
        EXPECT_EQ(n->obj.rec.Num2, -10);
        EXPECT_EQ(n->obj.rec.Num3, 20);
        EXPECT_EQ(n->obj.rec.X, 640);
        EXPECT_EQ(n->obj.rec.Y, 480);
    }
    EXPECT_EQ(other->obj.rec.Num2, 5);
}
