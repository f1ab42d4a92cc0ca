// The diagnostics image panel: each family's layout (captions, places, what is shown), and the
// drawing rule of the fillers: on-change elements only when their bit or the device state moved,
// every-call elements always, the no-link layout once, and the families' special values.
#include "server/diag/diagpanel.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace kavox::diag;

namespace {

struct Fixture : ::testing::Test {
    DiagGrid grid;
    DiagPanel panel;
    kavox::tables::TDiagSnapshot diag;
    kavox::tables::TBodDiagSnapshot bod;
    PanelFillers f{grid, panel, diag, bod};

    const PanelItem& at(const std::string& name) const {
        const PanelItem* it = panel.item(name);
        EXPECT_NE(it, nullptr) << name;
        static PanelItem none;
        return it ? *it : none;
    }
    std::string value(int n) const { return at("StaticText" + std::to_string(n)).text; }
    int picture(int n) const { return at("Image" + std::to_string(n)).picture; }
    // Draw counts of every image and value box, to tell what a call drew.
    std::map<std::string, int> draws() const {
        std::map<std::string, int> out;
        for (const auto& it : panel.items())
            if (it.kind != ItemKind::Label) out[it.name] = it.draws;
        return out;
    }
    std::vector<std::string> drawnSince(const std::map<std::string, int>& before) const {
        std::vector<std::string> out;
        for (const auto& [name, n] : draws())
            if (n != before.at(name)) out.push_back(name);
        return out;
    }
    std::vector<std::string> visible() const {
        std::vector<std::string> out;
        for (const auto& it : panel.items())
            if (it.visible) out.push_back(it.name);
        return out;
    }
};

using PanelLayout = Fixture;

TEST_F(PanelLayout, FamiliesTheirCaptionsElementsAndPlaces) {
    struct Item {
        std::string name, text;
        int x, y;
    };
    struct Case {
        int kind;
        std::string caption;
        std::size_t visibleCount;
        std::vector<Item> checks;
    };
    const std::vector<Case> cases = {
        {8, "Диагностика-Fjorn", 9 * 2 + 8,
         {{"Label1", "Состояние", 8, 25}, {"Image1", "", 88, 24}, {"StaticText2", "???", 112, 24},
          {"Label8", "Выход \"Тревога-2\"", 344, 57}, {"Image8", "", 448, 56}, {"StaticText9", "???", 472, 56},
          {"Label7", "Выход \"Тревога-1\"", 168, 57}, {"StaticText8", "???", 288, 56},
          {"Label9", "Уровень", 8, 217}, {"StaticText10", "???", 112, 216}}},
        {9, "Диагностика-Gulen", 10 * 2 + 8,
         {{"Label8", "Сраб. \"чужой\"", 8, 121}, {"Label51", "Раб. с пультом", 8, 217},
          {"Image52", "", 88, 248}, {"Label54", "Уров. \"свой\"", 8, 321}, {"StaticText54", "???", 112, 320},
          {"Label5", "Выход \"Тревога\"", 168, 57}}},
        {91, "Диагностика-Pelta", 17 * 2 + 11,
         {{"Label3", "Вход \"ДК\"", 168, 185}, {"Label69", "Зона-1", 408, 321}, {"StaticText69", "???", 472, 320},
          {"Label71", "Зона-3", 408, 385}, {"Label61", "Тревога-3", 168, 385}, {"Image61", "", 264, 384},
          {"Label54", "Уровень-3", 8, 281}}},
        {2, "Диагностика-Концентратор", 22 * 3,
         {{"Label3", "Выход \"ДК\"", 168, 153}, {"Label51", "Охрана-1", 8, 185}, {"Label54", "Охрана-4", 8, 281},
          {"Label62", "Вход 4 \"Тревога\"", 168, 417}, {"Label72", "Выход 4 \"Тревога\"", 344, 417},
          {"StaticText72", "???", 472, 416}, {"Image58", "", 88, 416}}},
        {6, "Диагностика-Hodan БО", 22 * 3 + 4,
         {{"Label1", "Определение направления", 8, 25}, {"StaticText2", "???", 200, 24},
          {"Label3", "Вход \"ДК\"", 168, 153}, {"Label34", "Конфигурация \"Тревог\"", 352, 153},
          {"StaticText11", "???", 480, 152}, {"Label51", "Неиспр-1", 8, 185}}},
        {33, "Диагностика-Ulmen", 27 * 3,
         {{"Label1", "Тревога", 8, 25}, {"Image5", "", 270, 56}, {"StaticText6", "???", 294, 56},
          {"Label8", "ИУ2", 200, 121}, {"Label2", "ИУ3", 400, 121}, {"Image2", "", 452, 120},
          {"StaticText3", "???", 476, 120}, {"Label77", "Вх. Тревога-1", 168, 185}, {"Image71", "", 264, 184},
          {"StaticText77", "???", 296, 184}, {"Image75", "", 264, 384}, {"Label58", "Сработка-8", 8, 417}}},
        {0, "Диагностика", 0, {}},
        {1, "Диагностика", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        // Over another family's panel with values, so that the reset shows.
        f.LayoutDiagPanel(6);
        panel.draw(4, 5, kPicAlarm, "ЕСТЬ");
        f.LayoutDiagPanel(c.kind);
        EXPECT_EQ(panel.caption(), c.caption);
        EXPECT_EQ(visible().size(), c.visibleCount);
        for (const auto& i : c.checks) {
            const PanelItem& it = at(i.name);
            EXPECT_TRUE(it.visible) << i.name;
            EXPECT_EQ(it.x, i.x) << i.name;
            EXPECT_EQ(it.y, i.y) << i.name;
            if (it.kind != ItemKind::Image) {
                EXPECT_EQ(it.text, i.text) << i.name;
            }
        }
        for (const auto& it : panel.items()) {
            if (it.kind == ItemKind::Image) {
                EXPECT_EQ(it.picture, kPicUnknown) << it.name;
                EXPECT_EQ(it.w, 17);
            }
            if (it.kind == ItemKind::Value && it.name != "StaticText11") {
                EXPECT_EQ(it.text, "???") << it.name;
            }
        }
        // The grid takes the same kind's layout as the panel's first step.
        EXPECT_EQ(grid.caption(), c.kind == 1 ? "Диагностика: Kavo-Mirta(Soren),Vilna" : c.kind == 33
                                                    ? "Диагностика: Ulmen(интерфейсн.)"
                                                    : "Диагностика");
    }
    EXPECT_EQ(at("StaticText69").w, 73);
    EXPECT_EQ(at("StaticText11").w, 89);
    EXPECT_EQ(at("StaticText2").w, 41);
}

TEST_F(PanelLayout, PicturesLookAsTheirMeaning) {
    EXPECT_EQ(pictureLook(kPicUnknown).mark, '?');
    EXPECT_EQ(pictureLook(kPicAbsent).mark, '0');
    EXPECT_EQ(pictureLook(kPicOn).mark, '1');
    EXPECT_EQ(pictureLook(kPicAbsent).fill, pictureLook(kPicQuiet).fill);
    EXPECT_EQ(pictureLook(kPicAlarm).fill, pictureLook(kPicActive).fill);
    EXPECT_EQ(pictureLook(kPicDk).fill, pictureLook(kPicSpare).fill);
    EXPECT_EQ(pictureLook(kPicQuiet).mark, 0);
    EXPECT_NE(pictureLook(kPicOff).fill, pictureLook(kPicUnknown).fill);
}

using PanelFill = Fixture;

TEST_F(PanelFill, GulenDrawsOnChangeAndTheStateRedrawsAll) {
    diag.Address = 5;
    f.LayoutDiagPanel(9);
    // First reply: state 1 differs from the remembered 0, every element is drawn.
    f.ShowDeviceDiag(3, 1, 0x8D, 2.5, 0.0, 0x00, 0);  // panel, alarm, latched, synchronised
    const std::map<int, std::pair<int, std::string>> want{
        {51, {kPicOn, "ВКЛ"}},   {6, {kPicAbsent, "НЕТ"}}, {5, {kPicActive, "ЕСТЬ"}}, {4, {kPicAlarm, "ЕСТЬ"}},
        {8, {kPicAbsent, "НЕТ"}}, {3, {kPicAbsent, "НЕТ"}}, {2, {kPicAbsent, "НЕТ"}}, {52, {kPicOn, "ЕСТЬ"}},
    };
    const std::map<int, int> valueOfImage{{51, 51}, {6, 7}, {5, 6}, {4, 5}, {8, 9}, {3, 4}, {2, 3}, {52, 52}};
    for (const auto& [img, pv] : want) {
        EXPECT_EQ(picture(img), pv.first) << img;
        EXPECT_EQ(value(valueOfImage.at(img)), pv.second) << img;
    }
    EXPECT_EQ(value(53), "2.50");
    EXPECT_EQ(value(54), "0.00");

    // The same reply: only the levels (every call).
    auto before = draws();
    f.ShowDeviceDiag(3, 1, 0x8D, 2.5, 0.0, 0x00, 0);
    EXPECT_EQ(drawnSince(before), (std::vector<std::string>{"StaticText53", "StaticText54"}));

    // One bit moves: that element and the levels.
    before = draws();
    f.ShowDeviceDiag(3, 1, 0xAD, 2.5, 1.0, 0x00, 0);  // remote test
    EXPECT_EQ(drawnSince(before), (std::vector<std::string>{"Image2", "StaticText3", "StaticText53", "StaticText54"}));
    EXPECT_EQ(picture(2), kPicDk);
    EXPECT_EQ(value(3), "ЕСТЬ");

    // The state alone moves (1 -> 20): everything again.
    before = draws();
    f.ShowDeviceDiag(3, 20, 0xAD, 2.5, 1.0, 0x00, 0);
    EXPECT_EQ(drawnSince(before).size(), 8u * 2 + 2);
}

TEST_F(PanelFill, NoLinkLaysOutOnceAndTheNextReplyDrawsAll) {
    diag.Address = 5;
    f.LayoutDiagPanel(9);
    f.ShowDeviceDiag(3, 1, 0xFF, 2.5, 2.5, 0, 0);
    const int layouts = panel.layouts();
    for (int i = 0; i < 3; ++i) f.ShowDeviceDiag(3, 10, 0, 0, 0, 0, 0);
    EXPECT_EQ(panel.layouts(), layouts + 1);
    EXPECT_EQ(panel.caption(), "Диагностика-Gulen");
    EXPECT_EQ(value(5), "???");
    EXPECT_EQ(picture(4), kPicUnknown);
    EXPECT_EQ(diag.State, 10);
    auto before = draws();
    f.ShowDeviceDiag(3, 1, 0x00, 1.0, 1.0, 0, 0);
    EXPECT_EQ(drawnSince(before).size(), 8u * 2 + 2);
    EXPECT_EQ(value(5), "НЕТ");

    // Fjorn's no-link lays out the Fjorn panel; kinds without a panel change nothing.
    f.ShowDeviceDiag(2, 10, 0, 0, 0, 0, 0);
    EXPECT_EQ(panel.caption(), "Диагностика-Fjorn");
    before = draws();
    const int n = panel.layouts();
    f.ShowDeviceDiag(0, 10, 0, 0, 0, 0, 0);
    f.ShowDeviceDiag(8, 0, 0, 0, 0, 0, 0);  // the view's own first call passes the object type
    EXPECT_EQ(panel.layouts(), n);
    EXPECT_TRUE(drawnSince(before).empty());

    // Without a followed device every call lays the panel out for its kind.
    diag.Address = 0;
    f.ShowDeviceDiag(9, 1, 0xFF, 1, 1, 0, 0);
    EXPECT_EQ(panel.caption(), "Диагностика-Gulen");
    EXPECT_EQ(value(5), "???");
}

TEST_F(PanelFill, FjornMapping) {
    diag.Address = 3;
    f.LayoutDiagPanel(8);
    f.ShowDeviceDiag(2, 1, 0x55, 0.5, 0, 0, 0);  // bits 0, 2, 4, 6
    EXPECT_EQ(value(2), "ВКЛ");
    EXPECT_EQ(picture(1), kPicOn);
    EXPECT_EQ(value(7), "НЕТ");
    EXPECT_EQ(picture(7), kPicActive);
    EXPECT_EQ(value(5), "НЕТ");
    EXPECT_EQ(picture(8), kPicActive);
    EXPECT_EQ(value(3), "НЕТ");
    EXPECT_EQ(picture(5), kPicAlarm);
    EXPECT_EQ(value(4), "НЕТ");
    EXPECT_EQ(value(10), "0.50");
}

TEST_F(PanelFill, GulenForeignChannel) {
    diag.Address = 5;
    f.LayoutDiagPanel(9);
    f.ShowDeviceDiag(3, 1, 0x40, 1.5, 2.0, 0x00, 0);  // channel on, foreign trigger
    EXPECT_EQ(value(9), "ЕСТЬ");
    EXPECT_EQ(picture(8), kPicAlarm);
    EXPECT_EQ(value(53), "1.50");
    // Bits 4-5 of b1 not both clear: the channel is off.
    f.ShowDeviceDiag(3, 1, 0x40, 1.5, 2.0, 0x10, 0);
    EXPECT_EQ(value(9), "ВЫКЛ");
    EXPECT_EQ(picture(8), kPicOff);
    EXPECT_EQ(value(53), "ВЫКЛ");
    EXPECT_EQ(value(54), "2.00");
    // While it stays off the element keeps what it shows, whatever bit 6 says.
    f.ShowDeviceDiag(3, 1, 0x00, 1.5, 2.0, 0x30, 0);
    EXPECT_EQ(value(9), "ВЫКЛ");
    // Back on: the level at once, the trigger at the next reply with its current value.
    f.ShowDeviceDiag(3, 1, 0x00, 1.25, 2.0, 0x00, 0);
    EXPECT_EQ(value(53), "1.25");
    EXPECT_EQ(value(9), "ВЫКЛ");
    f.ShowDeviceDiag(3, 1, 0x00, 1.25, 2.0, 0x00, 0);
    EXPECT_EQ(value(9), "НЕТ");
    EXPECT_EQ(picture(8), kPicAbsent);
}

TEST_F(PanelFill, PeltaZonesLevelsAndItsEveryCallElements) {
    diag.Address = 7;
    f.LayoutDiagPanel(91);
    for (int nibble = 0; nibble <= 15; ++nibble) {
        f.ShowPeltaDiag(5, 1, 0, 1, 2, 3, (nibble << 4) | nibble, nibble, 0);
        const std::string want = nibble == 9 ? "ВЫКЛ" : "ВКЛ";
        EXPECT_EQ(value(69), want) << nibble;
        EXPECT_EQ(value(70), want) << nibble;
        EXPECT_EQ(value(71), want) << nibble;
    }
    f.ShowPeltaDiag(5, 1, 0x00, 1, 2, 3, 0x93, 0x05, 0);
    EXPECT_EQ(value(69), "ВКЛ");
    EXPECT_EQ(value(70), "ВЫКЛ");
    EXPECT_EQ(value(71), "ВКЛ");
    EXPECT_EQ(value(52), "1.00");
    EXPECT_EQ(value(53), "2.00");
    EXPECT_EQ(value(54), "3.00");

    auto before = draws();
    f.ShowPeltaDiag(5, 1, 0x81, 1, 2, 3, 0x93, 0x05, 0x90);  // input DK, trigger 1; alarms 1 and 2
    EXPECT_EQ(value(4), "ЕСТЬ");
    EXPECT_EQ(value(55), "ЕСТЬ");
    EXPECT_EQ(value(59), "ЕСТЬ");
    EXPECT_EQ(value(60), "ЕСТЬ");
    EXPECT_EQ(value(61), "НЕТ");
    const std::vector<std::string> want{"Image3",       "Image55",      "Image59",      "Image60",
                                        "Image61",      "StaticText4",  "StaticText52", "StaticText53",
                                        "StaticText54", "StaticText55", "StaticText59", "StaticText60",
                                        "StaticText61", "StaticText69", "StaticText70", "StaticText71"};
    EXPECT_EQ(drawnSince(before), want);

    // A kind other than Pelta's changes nothing; no link lays the panel out once.
    before = draws();
    f.ShowPeltaDiag(91, 1, 0xFF, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(drawnSince(before).empty());
    f.ShowPeltaDiag(5, 10, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(value(69), "???");
}

TEST_F(PanelFill, ConcentratorAndHodanOutputsAndTheirOwnElements) {
    bod.Address = 4;
    f.LayoutDiagPanel(2);
    f.ShowConcentratorDiag(0, 0, 0, 0);  // the view's own first call draws nothing
    EXPECT_EQ(value(69), "???");
    f.ShowConcentratorDiag(1, 0x31, 0x5A, 0xC1);
    EXPECT_EQ(value(59), "ЕСТЬ");  // input 1 alarm
    EXPECT_EQ(picture(59), kPicActive);
    EXPECT_EQ(value(60), "НЕТ");
    EXPECT_EQ(value(4), "ЕСТЬ");   // output DK, s1 bit 4
    EXPECT_EQ(value(9), "ЕСТЬ");   // tamper input, s1 bit 5
    // Outputs: s2 0x5A = bits 1 and 3 set -> outputs 2 and 4 absent.
    EXPECT_EQ(value(69), "ЕСТЬ");
    EXPECT_EQ(picture(69), kPicActive);
    EXPECT_EQ(value(70), "НЕТ");
    EXPECT_EQ(picture(70), kPicQuiet);
    EXPECT_EQ(value(71), "ЕСТЬ");
    EXPECT_EQ(value(72), "НЕТ");
    // Guard modes from s2 bits 4-7: 0x5 -> 1 and 3 on.
    EXPECT_EQ(value(51), "ВКЛ");
    EXPECT_EQ(picture(51), kPicOn);
    EXPECT_EQ(value(52), "ВЫКЛ");
    EXPECT_EQ(picture(52), kPicOff);
    // s3 0xC1: trigger 1, DK, tamper.
    EXPECT_EQ(value(55), "ЕСТЬ");
    EXPECT_EQ(value(3), "ЕСТЬ");
    EXPECT_EQ(picture(2), kPicDk);
    EXPECT_EQ(value(8), "ЕСТЬ");
    EXPECT_EQ(value(7), "НЕТ");
    auto before = draws();
    f.ShowConcentratorDiag(1, 0x31, 0x5A, 0xC1);
    EXPECT_TRUE(drawnSince(before).empty());

    // Hodan: with s1 bit 6 clear the outputs behave like the concentrator's, with it set an
    // output bit of 1 shows present; the configuration and direction texts at every call.
    bod.Reset();
    f.LayoutDiagPanel(6);
    f.ShowHodanDiag(0, 0, 0, 0);
    EXPECT_EQ(value(11), "Тревога \"0\"");
    EXPECT_EQ(value(2), "ВЫКЛ");
    EXPECT_EQ(value(69), "???");
    f.ShowHodanDiag(1, 0x00, 0x11, 0);
    EXPECT_EQ(value(69), "НЕТ");
    EXPECT_EQ(value(70), "ЕСТЬ");
    EXPECT_EQ(value(51), "ЕСТЬ");  // fault 1
    EXPECT_EQ(picture(51), kPicActive);
    f.ShowHodanDiag(1, 0xC0, 0x11, 0);
    EXPECT_EQ(value(11), "Тревога \"1\"");
    EXPECT_EQ(value(2), "ВКЛ");
    f.ShowHodanDiag(20, 0xC0, 0x11, 0);  // the state moved: everything drawn with bit 6 set
    EXPECT_EQ(value(69), "ЕСТЬ");
    EXPECT_EQ(value(70), "НЕТ");

    // Laid out again, the configuration text stays while every other box shows "???".
    f.LayoutDiagPanel(6);
    EXPECT_EQ(value(11), "Тревога \"1\"");
    EXPECT_EQ(value(2), "???");
    EXPECT_EQ(value(69), "???");

    // No link lays out once.
    const int n = panel.layouts();
    f.ShowHodanDiag(10, 0, 0, 0);
    f.ShowHodanDiag(10, 0, 0, 0);
    EXPECT_EQ(panel.layouts(), n + 1);
}

}  // namespace
