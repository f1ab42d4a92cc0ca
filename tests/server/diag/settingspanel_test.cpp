// The sensor settings panel: what each family shows, with which captions, entries and places, and
// what a layout puts back after another family's.
#include "server/diag/settingspanel.h"

#include "server/diag/sensorsettings.h"

#include "common/objecttypes.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using kavox::ObjectType;
using kavox::diag::SettingsPanel;

// Builds the smallest configuration object a layout needs. Num1 and Num3 are fixed because these
// tests vary only the type, Num2, the variant and the Tordal flag. The variant travels in AdamOff,
// which picks among the captions and lists of one type.
kavox::tables::SCfgObj obj(int type, int num2 = 0, int variant = 0, bool tordal = false) {
    kavox::tables::SCfgObj o;
    o.Type = type;
    o.Num1 = 3;
    o.Num2 = num2;
    o.Num3 = 1;
    o.AdamOff = variant;
    o.Tordal = tordal;
    return o;
}

// Collects the names of the shown widgets as a set, so a comparison ignores widget order and fails
// both for a missing widget and for one left visible by mistake.
std::set<std::string> visible(const SettingsPanel& p) {
    std::set<std::string> out;
    for (const auto& w : p.widgets())
        if (w.visible) out.insert(w.name);
    return out;
}

// Table-driven: each row lays out one object on a fresh panel and compares the result with literal
// expectations. A new family or variant needs its own row here.
TEST(SettingsPanelLayout, EveryFamilyItsWidgetsCaptionsAndEntries) {
    struct Case {
        kavox::tables::SCfgObj o;
        std::string caption;
        std::set<std::string> shown;
        // The count includes the "not set" entry at index 0. Kavo-Mirta's 17 thus means sixteen
        // thresholds, with "1 (грубый)" at index 1.
        std::vector<std::tuple<std::string, int, std::string>> entries;  // list, count, first entry after "not set"
        // Only the captions listed are compared, so an empty list leaves a row's label texts
        // unchecked.
        std::vector<std::pair<std::string, std::string>> texts;
        int height, buttonsY;
    };
    // Shared by the KavoMirta variants and KavoMirtaC, which show the same widgets and differ in
    // caption and list contents.
    const std::set<std::string> mirta = {"Label11",   "Label12",   "Label14", "ComboBox1",
                                         "ComboBox2", "ComboBox5", "BitBtn1", "BitBtn2"};
    // Edge rows worth keeping: variant 7 gets the same caption and first threshold entry as
    // variant 0; the row with Tordal set shows no Label11; PemoInput shows nothing, not even the
    // buttons, yet its height and button position are still compared.
    const std::vector<Case> cases = {
        {obj(ObjectType::KavoMirta, 0, 0),
         "Настройка-Kavo-Mirta",
         mirta,
         {{"ComboBox1", 17, "1 (грубый)"}, {"ComboBox2", 3, "Основной"}, {"ComboBox5", 5, "Такт 1"}},
         {{"Label14", "Период тактирования"}},
         156,
         112},
        {obj(ObjectType::KavoMirta, 0, 1),
         "Настройка-Kavo-Mirta24",
         mirta,
         {{"ComboBox1", 17, ".1 (самый грубый)"}},
         {},
         156,
         112},
        {obj(ObjectType::KavoMirta, 0, 3),
         "Настройка-Kavo-Soren",
         mirta,
         {{"ComboBox1", 17, "1 (груб.)(Линейный"}, {"ComboBox2", 3, "Нормальный"}},
         {},
         156,
         112},
        {obj(ObjectType::KavoMirta, 0, 4),
         "Настройка-Hodan",
         mirta,
         {{"ComboBox2", 3, "Настройка"}, {"ComboBox5", 5, "УШ 1"}},
         {},
         156,
         112},
        {obj(ObjectType::KavoMirta, 0, 2),
         "Настройка-Kavo-Mirta(Б)",
         mirta,
         {{"ComboBox5", 3, "Такт 1"}},
         {},
         156,
         112},
        {obj(ObjectType::KavoMirta, 0, 7),
         "Настройка-Kavo-Mirta",
         mirta,
         {{"ComboBox1", 17, "1 (грубый)"}},
         {},
         156,
         112},
        {obj(ObjectType::KavoMirtaC),
         "Настройка-Kavo-Mirta-С",
         mirta,
         {{"ComboBox1", 17, "10 (чувствит.)"}, {"ComboBox2", 5, "Основной"}, {"ComboBox5", 6, "Такт 1"}},
         {},
         156,
         112},
        {obj(ObjectType::Fjorn),
         "Настройка-Fjorn, Vilna-2л",
         {"Label11", "Label12", "ComboBox1", "ComboBox2", "BitBtn1", "BitBtn2"},
         {{"ComboBox1", 11, "1 (грубый)"}, {"ComboBox2", 11, "1 (грубый)"}},
         {{"Label11", "Пороги (луч 1)"}, {"Label12", "Пороги (луч 2)"}},
         156,
         112},
        {obj(ObjectType::Gulen),
         "Настройка-Gulen",
         {"Label11", "Label12", "Label15", "Label16", "ComboBox1", "ComboBox2", "ComboBox6", "ComboBox7", "BitBtn1",
          "BitBtn2"},
         {{"ComboBox6", 11, "1 (грубый)"}, {"ComboBox7", 3, "Луч используется"}},
         {{"Label16", "Режим работы \"свой\""}},
         156,
         112},
        {obj(ObjectType::Pelta),
         "Настройка-Pelta",
         {"Label11", "Label12", "Label14", "Label16", "ComboBox1", "ComboBox2", "ComboBox6", "ComboBox7", "BitBtn1",
          "BitBtn2"},
         {{"ComboBox1", 11, "Откл"}, {"ComboBox7", 9, "1 (min)"}},
         {{"Label14", "Пороги (зона 3)"}, {"Label16", "Дальность"}},
         156,
         112},
        {obj(ObjectType::BrisaTavel, 3),
         "Настройка",
         {"Label11", "ComboBox1", "Label37", "Label38", "Label39", "CheckBox1", "CheckBox2", "CheckBox3", "Label40",
          "Label41", "Label42", "BitBtn1", "BitBtn2"},
         {},
         {{"Label11", "Вход ЧЭ"}, {"Label41", "Порог"}},
         208,
         168},
        {obj(ObjectType::BrisaTavel, 1, 0, true),
         "Настройка",
         {"ComboBox1", "Label37", "Label38", "Label39", "CheckBox1", "CheckBox2", "CheckBox3", "Label40", "Label41",
          "Label42", "BitBtn1", "BitBtn2"},
         {},
         {},
         208,
         168},
        {obj(ObjectType::UnitOmbra, 101),
         "Настройка",
         {"Label11",  "Label12",  "ComboBox1",  "ComboBox2",  "Label15",  "Label16",  "CSpinEdit4", "CSpinEdit5",
          "Label93",  "Label94",  "ComboBox21", "ComboBox22", "Label104", "Label105", "ComboBox23", "ComboBox24",
          "Label106", "Label107", "CSpinEdit6", "CSpinEdit7", "BitBtn1",  "BitBtn2"},
         {{"ComboBox1", 2, "Вкл"}, {"ComboBox21", 40, " 0.2"}, {"ComboBox24", 10, "2"}},
         {{"Label11", "Ф1"}, {"Label107", "Длит. преод. Ф2"}},
         300,
         256},
        {obj(ObjectType::PemoInput), "Настройка", {}, {}, {}, 156, 112},
    };
    for (const auto& c : cases) {
        // Names the failing row, since all rows share the same assertions. The two BrisaTavel rows
        // print the same text, because Num2 and Tordal are not part of it.
        SCOPED_TRACE("type " + std::to_string(c.o.Type) + " variant " + std::to_string(c.o.AdamOff));
        SettingsPanel p;
        // The detection unit's layout shows many widgets and makes the group taller. Anything the
        // next layout fails to hide, move or resize then appears as an extra name or a wrong
        // position, which a fresh panel would not reveal.
        p.LayoutSettingsPanel(obj(ObjectType::UnitBrisa, 100));  // another family first
        p.LayoutSettingsPanel(c.o);
        EXPECT_EQ(p.caption(), c.caption);
        EXPECT_EQ(visible(p), c.shown);
        EXPECT_EQ(p.groupHeight(), c.height);
        EXPECT_EQ(p.widget("BitBtn1").y, c.buttonsY);
        for (const auto& [list, n, entry] : c.entries) {
            EXPECT_EQ(static_cast<int>(p.widget(list).items.size()), n) << list;
            // Guards the items[1] access below. Being an ASSERT, it ends the whole test, so later
            // rows are not checked after it fails.
            ASSERT_GT(p.widget(list).items.size(), 1u);
            EXPECT_EQ(p.widget(list).items[1], entry) << list;
            // A layout leaves each listed list at "not set", so no value counts as chosen before a
            // read or an operator's choice.
            EXPECT_EQ(p.index(list), 0) << list;
        }
        for (const auto& [name, text] : c.texts)
            EXPECT_EQ(p.widget(name).text, text) << name;
    }
}

// Uses one panel throughout, so the order of layouts matters: each step checks what the layout
// before it could have left behind.
TEST(SettingsPanelLayout, DetectionUnitRowsAndWhatLaterLayoutsPutBack) {
    SettingsPanel p;
    p.LayoutSettingsPanel(obj(ObjectType::UnitBrisa, 312));
    EXPECT_EQ(p.scrollHeight(), 400);
    // Counting rows from 0, row n has its label at 16 + 48n and its control 16 lower. Label119 is
    // row 11: 16 + 528 = 544, with ComboBox32 at 560 and the buttons 32 below that, at 592.
    EXPECT_EQ(p.groupHeight(), 650);
    // Rows 48 px apart from the form's first rows; the attenuation lists span both columns.
    for (auto [name, y] : {std::pair{"Label11", 16},
                           {"ComboBox1", 32},
                           {"Label93", 112},
                           {"ComboBox21", 128},
                           {"Label104", 160},
                           {"ComboBox24", 176},
                           {"Label118", 256},
                           {"ComboBox31", 272},
                           {"Label119", 544},
                           {"ComboBox32", 560},
                           {"CSpinEdit11", 512}})
        EXPECT_EQ(p.widget(name).y, y) << name;
    EXPECT_EQ(p.widget("ComboBox32").x, 8);
    EXPECT_EQ(p.widget("ComboBox31").w, 224);
    EXPECT_EQ(p.widget("BitBtn2").y, 592);
    // Limits differ by field: CSpinEdit4 accepts a full 16-bit value, CSpinEdit6 stops at 100.
    EXPECT_EQ(p.widget("CSpinEdit4").max, 65535);
    EXPECT_EQ(p.widget("CSpinEdit6").max, 100);
    EXPECT_EQ(p.widget("Label119").text, "Ослабление ЧЭ2");

    // A Kavo-Mirta after it: no attenuation row, the form's places and clock label back.
    p.LayoutSettingsPanel(obj(ObjectType::KavoMirta));
    EXPECT_FALSE(p.widget("ComboBox31").visible);
    EXPECT_FALSE(p.widget("Label118").visible);
    EXPECT_EQ(p.widget("ComboBox1").y, 32);
    // Pelta, then Kavo-Mirta: the clock label reads its own text, ComboBox7 is hidden.
    p.LayoutSettingsPanel(obj(ObjectType::Pelta));
    EXPECT_TRUE(p.widget("ComboBox7").enabled);
    p.LayoutSettingsPanel(obj(ObjectType::KavoMirta));
    // Pelta uses the same label for "Пороги (зона 3)", so the Kavo-Mirta layout has to write its
    // own text again.
    EXPECT_EQ(p.widget("Label14").text, "Период тактирования");
    EXPECT_FALSE(p.widget("ComboBox7").visible);
    // Pelta, then Gulen: ComboBox7 disabled again.
    p.LayoutSettingsPanel(obj(ObjectType::Pelta));
    p.LayoutSettingsPanel(obj(ObjectType::Gulen));
    // Gulen still shows ComboBox7, so being disabled is what keeps the operator from changing it.
    EXPECT_FALSE(p.widget("ComboBox7").enabled);
    // Brisa/Tavel, then Fjorn: both lists hold the form's eleven entries and ComboBox1 is enabled.
    p.LayoutSettingsPanel(obj(ObjectType::BrisaTavel, 3));
    // Num2 counts elements from 1 and the list index from 0, so element 3 is entry 2.
    EXPECT_EQ(p.index("ComboBox1"), 2);
    EXPECT_FALSE(p.widget("ComboBox1").enabled);
    // The layout alone keeps the threshold fields hidden; ShowThresholdWidgets reveals them once
    // there is a device record to fill them from.
    EXPECT_FALSE(p.widget("CSpinEdit1").visible);
    p.LayoutSettingsPanel(obj(ObjectType::Fjorn));
    EXPECT_TRUE(p.widget("ComboBox1").enabled);
    EXPECT_EQ(p.widget("ComboBox1").items.size(), 11u);
    EXPECT_EQ(p.widget("ComboBox2").items.size(), 11u);
}

TEST(SettingsPanelLayout, ThresholdWidgetsOfTheSelectedElement) {
    SettingsPanel p;
    p.LayoutSettingsPanel(obj(ObjectType::BrisaTavel, 2));
    kavox::tables::TKavo_KoncentratorDev d;
    // FilterOn holds three flags per element, at element index * 3 + filter index. For element
    // index 1, entries 3 and 5 are its first and third filters; entry 4 is left alone, so
    // CheckBox2 stays clear.
    d.FilterOn[3] = 1;
    d.FilterOn[5] = 1;
    d.SensorParams[1] = {100, 200, 49999};
    p.ShowThresholdWidgets(d, 1);
    EXPECT_TRUE(p.checked("CheckBox1"));
    EXPECT_FALSE(p.checked("CheckBox2"));
    EXPECT_TRUE(p.checked("CheckBox3"));
    EXPECT_EQ(p.value("CSpinEdit1"), 100);
    EXPECT_EQ(p.value("CSpinEdit3"), 49999);
    // The second threshold is shown although its filter is off.
    EXPECT_TRUE(p.widget("CSpinEdit2").visible);
    // A list index outside the list chooses nothing.
    p.setIndex("ComboBox1", 17);
    EXPECT_EQ(p.index("ComboBox1"), -1);
}

// The detection-unit byte: the index within the section pair plus one, sections 3-4 with bit 7.
TEST(SettingsUnitByte, IndexWithinThePairAndTheSecondPairBit) {
    // Worked through: 225 gives 25 + 1 = 26, and 325 gives 25 + 1 + 128 = 154. 100 and 200 both
    // give 1, so the byte alone does not tell the two sections of a pair apart.
    for (auto [num2, code] : {std::pair{100, 1}, {199, 100}, {200, 1}, {300, 129}, {225, 26}, {499, 228}, {325, 154}})
        EXPECT_EQ(kavox::diag::SettingsUnitByte(num2), code) << num2;
}

}  // namespace
