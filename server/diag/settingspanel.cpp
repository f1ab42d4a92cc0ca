/*
 * Keeps the settings panel as a list of named widgets with places, texts, entries and values, with
 * no GUI calls. The constructor builds the widgets from one form table; LayoutSettingsPanel then
 * hides them all, puts them back at their form places and shows the set that fits the object's
 * type. Kavo-Mirta variants and detection units have layout helpers of their own, called from
 * there after the reset. Stored values come in afterwards through the setters and
 * ShowThresholdWidgets, since filling a list puts its selection back to entry 0. Layouts and
 * setters raise revision_, a counter that tells a changed panel from an unchanged one.
 */
#include "server/diag/settingspanel.h"

#include "common/objecttypes.h"

#include <algorithm>
#include <stdexcept>

namespace kavox::diag {

namespace {

// Two columns: the left runs from 8 to 113, the right from 128 to 233. A wide list covers both, as
// 8 + 225 = 128 + 105.
constexpr int kListW = 105, kWideListW = 225, kSpinW = 73;
constexpr int kLeft = 8, kRight = 128;
constexpr int kRowStepPx = 48;    // detection-unit rows, label to label and widget to widget
constexpr int kButtonGapPx = 32;  // buttons below the last widget of a detection unit
// Upper limit of CSpinEdit1 to CSpinEdit3 only; the spins of detection units get their ranges in
// layoutDetectionUnit.
constexpr int kFilterSpinMax = 49999;

// The form's place and content of every widget.
struct FormWidget {
    const char* name;
    SetupKind kind;
    int x, y, w;
    // Initial text; empty for lists and spins, and for labels whose caption is written when a
    // layout uses them.
    const char* text;
};
// Several widgets share a place on purpose, such as ComboBox5 with ComboBox6 and ComboBox7,
// because one family shows only some of them. The order matters: widgets_ is built in it, and
// LayoutSettingsPanel pairs the two by index.
constexpr FormWidget kForm[] = {
    {"Label11", SetupKind::Label, kLeft, 16, kListW, "Пороги"},
    {"Label12", SetupKind::Label, kRight, 16, kListW, "Условие сработки"},
    {"ComboBox1", SetupKind::List, kLeft, 32, kListW, ""},
    {"ComboBox2", SetupKind::List, kRight, 32, kListW, ""},
    {"Label14", SetupKind::Label, kLeft, 64, kWideListW, "Период тактирования"},
    {"Label15", SetupKind::Label, kLeft, 64, kListW, "Пороги"},
    {"Label16", SetupKind::Label, kRight, 64, kListW, "Условие сработки"},
    {"ComboBox5", SetupKind::List, kLeft, 80, kWideListW, ""},
    {"ComboBox6", SetupKind::List, kLeft, 80, kListW, ""},
    {"ComboBox7", SetupKind::List, kRight, 80, kListW, ""},
    {"Label37", SetupKind::Label, kLeft, 72, 60, "Фильтр 1"},
    {"Label38", SetupKind::Label, kLeft, 104, 60, "Фильтр 2"},
    {"Label39", SetupKind::Label, kLeft, 136, 60, "Фильтр 3"},
    {"CheckBox1", SetupKind::Check, 72, 72, 50, "Вкл"},
    {"CheckBox2", SetupKind::Check, 72, 104, 50, "Вкл"},
    {"CheckBox3", SetupKind::Check, 72, 136, 50, "Вкл"},
    {"Label40", SetupKind::Label, kRight, 72, 40, "Порог"},
    {"Label41", SetupKind::Label, kRight, 104, 40, "Порог"},
    {"Label42", SetupKind::Label, kRight, 136, 40, "Порог"},
    {"CSpinEdit1", SetupKind::Spin, 168, 64, kSpinW, ""},
    {"CSpinEdit2", SetupKind::Spin, 168, 96, kSpinW, ""},
    {"CSpinEdit3", SetupKind::Spin, 168, 128, kSpinW, ""},
    {"CSpinEdit4", SetupKind::Spin, kLeft, 80, kListW, ""},
    {"CSpinEdit5", SetupKind::Spin, kRight, 80, kListW, ""},
    {"Label93", SetupKind::Label, kLeft, 112, kListW, ""},
    {"Label94", SetupKind::Label, kRight, 112, kListW, ""},
    {"Label104", SetupKind::Label, kLeft, 112, kListW, ""},
    {"Label105", SetupKind::Label, kRight, 112, kListW, ""},
    {"Label106", SetupKind::Label, kLeft, 112, kListW, ""},
    {"Label107", SetupKind::Label, kRight, 112, kListW, ""},
    {"Label108", SetupKind::Label, kLeft, 112, kListW, ""},
    {"Label109", SetupKind::Label, kRight, 112, kListW, ""},
    {"Label110", SetupKind::Label, kLeft, 112, kListW, ""},
    {"Label111", SetupKind::Label, kRight, 112, kListW, ""},
    {"Label112", SetupKind::Label, kLeft, 112, kListW, ""},
    {"Label113", SetupKind::Label, kRight, 112, kListW, ""},
    {"Label114", SetupKind::Label, kLeft, 112, kListW, ""},
    {"Label115", SetupKind::Label, kRight, 112, kListW, ""},
    {"Label116", SetupKind::Label, kLeft, 112, kListW, ""},
    {"Label117", SetupKind::Label, kRight, 112, kListW, ""},
    {"ComboBox21", SetupKind::List, kLeft, 128, kListW, ""},
    {"ComboBox22", SetupKind::List, kRight, 128, kListW, ""},
    {"ComboBox23", SetupKind::List, kLeft, 128, kListW, ""},
    {"ComboBox24", SetupKind::List, kRight, 128, kListW, ""},
    {"ComboBox25", SetupKind::List, kLeft, 128, kListW, ""},
    {"ComboBox26", SetupKind::List, kRight, 128, kListW, ""},
    {"ComboBox27", SetupKind::List, kLeft, 128, kListW, ""},
    {"ComboBox28", SetupKind::List, kRight, 128, kListW, ""},
    {"ComboBox29", SetupKind::List, kLeft, 128, kListW, ""},
    {"ComboBox30", SetupKind::List, kRight, 128, kListW, ""},
    {"CSpinEdit6", SetupKind::Spin, kLeft, 128, kListW, ""},
    {"CSpinEdit7", SetupKind::Spin, kRight, 128, kListW, ""},
    {"CSpinEdit8", SetupKind::Spin, kLeft, 128, kListW, ""},
    {"CSpinEdit9", SetupKind::Spin, kRight, 128, kListW, ""},
    {"CSpinEdit10", SetupKind::Spin, kLeft, 128, kListW, ""},
    {"CSpinEdit11", SetupKind::Spin, kRight, 128, kListW, ""},
    {"Label118", SetupKind::Label, kLeft, 64, kListW, ""},
    {"Label119", SetupKind::Label, kRight, 64, kListW, ""},
    {"ComboBox31", SetupKind::List, kLeft, 80, kListW, ""},
    {"ComboBox32", SetupKind::List, kRight, 80, kListW, ""},
    {"ComboBox18", SetupKind::List, 168, 64, kSpinW, ""},
    {"ComboBox19", SetupKind::List, 168, 96, kSpinW, ""},
    {"ComboBox20", SetupKind::List, 168, 128, kSpinW, ""},
    {"BitBtn1", SetupKind::Button, kLeft, 160, kListW, "Прочитать"},
    {"BitBtn2", SetupKind::Button, kRight, 160, kListW, "Записать"},
};

using Items = std::vector<std::string>;

// Both ends are included: numbers(1, 4) gives "1" to "4", so entry i stands for from + i. The
// result is empty when from is above to.
Items numbers(int from, int to) {
    Items out;
    for (int i = from; i <= to; ++i)
        out.push_back(std::to_string(i));
    return out;
}

// The form's threshold list.
Items formThresholds() {
    // The leading "undefined" entry makes the list index equal the threshold level: index 1 is
    // level 1 and index 10 is level 10.
    Items out{"Неопределено", "1 (грубый)"};
    for (int i = 2; i <= 9; ++i)
        out.push_back(std::to_string(i));
    out.push_back("10 (чувствительный)");
    return out;
}
const Items kConditions{"Неопределено", "2 из 4-х", "3 из 4-х"};

// Kavo-Mirta family threshold lists: 16 entries after the first, entry i for threshold code 16 - i.
Items mirtaThresholds(int variant) {
    // Each branch must add exactly 16 entries, or the codes shift against the texts. Entry 1 is
    // code 15 and entry 16 is code 0.
    Items out{"Не определено"};
    if (variant == 3) {
        // Seven equal texts keep the positions of codes 15 to 9, which all read as level 1. With 4
        // + 4 + 1 further entries the total is 16.
        for (int i = 0; i < 7; ++i)
            out.push_back("1 (груб.)(Линейный");
        for (int i = 2; i <= 5; ++i)
            out.push_back(std::to_string(i) + " (Линейный");
        for (int i = 6; i <= 9; ++i)
            out.push_back(std::to_string(i) + " (Объёмный");
        out.push_back("10(чувств.)(Объёмный");
        return out;
    }
    if (variant == 1) {
        // Variant 1 has distinct texts for the six coarsest codes: ".1" is entry 1, code 15, and
        // ".6" is entry 6, code 10. The common tail below then starts at entry 7, code 9.
        out.push_back(".1 (самый грубый)");
        for (int i = 2; i <= 6; ++i)
            out.push_back("." + std::to_string(i));
    } else {
        // Six repeats and the common "1" below make codes 15 to 9 read alike; "2" is then entry 8,
        // code 8.
        for (int i = 0; i < 6; ++i)
            out.push_back("1 (грубый)");
    }
    out.push_back("1 (грубый)");
    for (int i = 2; i <= 9; ++i)
        out.push_back(std::to_string(i));
    out.push_back("10 (чувств)");
    return out;
}

// "%2.1f" of tenths 1..40: " 0.1" .. " 4.0".
Items impactTimes() {
    // Entry i stands for i + 1 tenths, so index 24 is t = 25 and reads " 2.5". Integer division
    // and remainder build the text without floating-point rounding.
    Items out;
    for (int t = 1; t <= 40; ++t)
        out.push_back(" " + std::to_string(t / 10) + "." + std::to_string(t % 10));
    return out;
}

}  // namespace

SettingsPanel::SettingsPanel() {
    for (const auto& f : kForm) {
        SetupWidget w;
        w.name = f.name;
        w.kind = f.kind;
        w.x = f.x;
        w.y = f.y;
        w.w = f.w;
        w.text = f.text;
        widgets_.push_back(std::move(w));
    }
    // fill also makes a list visible, so these lists stay visible until the first
    // LayoutSettingsPanel hides them.
    fill("ComboBox1", formThresholds());
    fill("ComboBox2", kConditions);
    fill("ComboBox5", {"Не определено", "Основной", "Дополнительный"});
    fill("ComboBox6", formThresholds());
    fill("ComboBox7", kConditions);
    widget("ComboBox7").enabled = false;
    for (const char* s : {"CSpinEdit1", "CSpinEdit2", "CSpinEdit3"}) {
        widget(s).min = 1;
        widget(s).max = kFilterSpinMax;
        widget(s).value = 1;
    }
}

// Linear search by name. An unknown name throws rather than returning a dummy, so a misspelt name
// in a layout shows up on first use. The reference points into widgets_ and holds as long as no
// widget is added or removed.
SetupWidget& SettingsPanel::widget(std::string_view name) {
    for (auto& w : widgets_)
        if (w.name == name) return w;
    throw std::out_of_range("no settings widget " + std::string(name));
}

const SetupWidget& SettingsPanel::widget(std::string_view name) const {
    // Casting const away is sound here because the other overload only searches and changes
    // nothing.
    return const_cast<SettingsPanel*>(this)->widget(name);
}

void SettingsPanel::setIndex(std::string_view list, int index) {
    auto& w = widget(list);
    // An index outside the entries, including -1 for no value yet, becomes -1, no selection. The
    // check uses the current entries, so fill the list before setting its index.
    w.index = index >= 0 && index < static_cast<int>(w.items.size()) ? index : -1;
    ++revision_;
}

void SettingsPanel::setValue(std::string_view spin, int value) {
    // The value is stored as given, without fitting it to the spin's min and max; the caller has
    // to supply one in range.
    widget(spin).value = value;
    ++revision_;
}

void SettingsPanel::setChecked(std::string_view check, bool on) {
    widget(check).checked = on;
    ++revision_;
}

// Replaces the entries, selects the first and shows the list, which is why layouts never name
// filled lists in show. The vector is taken by value, so passing another list's items copies them.
// revision_ is left alone; the calling layout has already raised it.
void SettingsPanel::fill(std::string_view list, std::vector<std::string> items) {
    auto& w = widget(list);
    w.items = std::move(items);
    w.index = 0;
    w.visible = true;
}

void SettingsPanel::show(std::initializer_list<std::string_view> names) {
    for (auto n : names)
        widget(n).visible = true;
}

void SettingsPanel::LayoutSettingsPanel(const tables::SCfgObj& o) {
    // Raised once for the whole layout, though a setIndex inside it raises it again. Compare the
    // counter for a difference, not for a number of changes.
    ++revision_;
    caption_ = "Настройка";
    // Everything hidden and back at the form's place; the captions and enabled states a family
    // changes put back.
    for (std::size_t i = 0; i < widgets_.size(); ++i) {
        // widgets_[i] was built from kForm[i]; adding, removing or sorting widgets in one of them
        // alone would send the rest to wrong places.
        auto& w = widgets_[i];
        w.visible = false;
        w.x = kForm[i].x;
        w.y = kForm[i].y;
        w.w = kForm[i].w;
        // Only ticks are cleared here. Spin values survive the reset, so whoever shows a spin has
        // to set its value too.
        if (w.kind == SetupKind::Check) w.checked = false;
    }
    // Pelta reuses this label for zone 3, while layoutKavoMirta shows it without setting a text
    // and relies on this line.
    widget("Label14").text = "Период тактирования";
    // Brisa/Tavel locks ComboBox1 and Pelta unlocks ComboBox7; without these two lines the state
    // would carry over to the next object.
    widget("ComboBox1").enabled = true;
    widget("ComboBox7").enabled = false;
    const bool brisa = o.Type == kavox::ObjectType::BrisaTavel;
    scrollHeight_ = groupHeight_ = brisa ? 208 : 156;
    // The buttons sit 32 below the last row: lists at 80 give 112, and the third filter label at
    // 136 gives 168. Detection units overwrite this and both heights in layoutDetectionUnit.
    const int buttonsY = brisa ? 168 : 112;
    widget("BitBtn1").y = widget("BitBtn2").y = buttonsY;

    using T = kavox::ObjectType;
    // The caption and the shown labels of the families whose lists sit at the form's places.
    struct Labels {
        int type;
        const char* caption;
        std::initializer_list<std::pair<const char*, const char*>> labels;  // widget, text
    };
    static const Labels kLabels[] = {
        {T::KavoMirtaC,
         "Настройка-Kavo-Mirta-С",
         {{"Label11", "Пороги"}, {"Label12", "Условие сработки"}, {"Label14", "Период тактирования"}}},
        {T::Fjorn, "Настройка-Fjorn, Vilna-2л", {{"Label11", "Пороги (луч 1)"}, {"Label12", "Пороги (луч 2)"}}},
        {T::Gulen,
         "Настройка-Gulen",
         {{"Label11", "Пороги \"чужой\""},
          {"Label15", "Пороги \"свой\""},
          {"Label12", "Режим работы \"чужой\""},
          {"Label16", "Режим работы \"свой\""}}},
        {T::Pelta,
         "Настройка-Pelta",
         {{"Label11", "Пороги (зона 1)"},
          {"Label12", "Пороги (зона 2)"},
          {"Label14", "Пороги (зона 3)"},
          {"Label16", "Дальность"}}},
    };
    // Types without a table row keep the default caption and get their labels in the switch below.
    for (const auto& l : kLabels) {
        if (l.type != o.Type) continue;
        caption_ = l.caption;
        for (const auto& [name, text] : l.labels) {
            widget(name).text = text;
            widget(name).visible = true;
        }
    }
    switch (o.Type) {
        case T::KavoMirta:
            layoutKavoMirta(o.AdamOff);
            break;
        case T::KavoMirtaC:
            // This list runs from most sensitive to coarsest, the reverse of the other threshold
            // lists, so an index must not be carried over between families.
            fill("ComboBox1", {"Не определено", "10 (чувствит.)", "09", "08", "07", "06", "05", "04", "03", "02",
                               "01 (груб.)", ".6", ".5", ".4", ".3", ".2", ".1 (самый груб.)"});
            fill("ComboBox2", {"Неопределено", "Основной", "Дополнительный", "Ползущий (Плз)", "2-й ярус (2Яр)"});
            fill("ComboBox5", {"Неопределено", "Такт 1", "Такт 2", "Такт 3", "Такт 4", "Такт 5"});
            break;
        case T::Fjorn:
            fill("ComboBox1", formThresholds());
            fill("ComboBox2", widget("ComboBox1").items);
            break;
        case T::Gulen: {
            fill("ComboBox1", formThresholds());
            fill("ComboBox6", widget("ComboBox1").items);
            fill("ComboBox2", {"Неопределено", "Луч используется", "Луч не используется"});
            fill("ComboBox7", widget("ComboBox2").items);
            widget("ComboBox7").enabled = false;
            break;
        }
        case T::Pelta: {
            // Level n sits at index n from 2 to 10, because "undefined" and "off" take indexes 0
            // and 1.
            Items zones{"Не определено", "Откл", "2 (грубый)"};
            for (int i = 3; i <= 9; ++i)
                zones.push_back(std::to_string(i));
            zones.push_back("10 (чувств)");
            fill("ComboBox1", zones);
            fill("ComboBox2", zones);
            fill("ComboBox6", zones);
            // Here too the index equals the number shown, 1 to 8, with 0 for undefined.
            Items range{"Не определено", "1 (min)"};
            for (int i = 2; i <= 7; ++i)
                range.push_back(std::to_string(i));
            range.push_back("8 (max)");
            fill("ComboBox7", range);
            // Pelta is the one family whose ComboBox7 can be edited; Gulen shows it locked.
            widget("ComboBox7").enabled = true;
            break;
        }
        case T::BrisaTavel: {
            // With Tordal set, this layout leaves out the input caption, but the fill below still
            // shows ComboBox1.
            if (!o.Tordal) {
                widget("Label11").text = "Вход ЧЭ";
                show({"Label11"});
            }
            fill("ComboBox1", numbers(1, 4));
            // Num2 counts from 1, so input 3 selects index 2; a value outside 1 to 4 leaves
            // nothing selected. This has to follow the fill, which selects entry 0.
            setIndex("ComboBox1", o.Num2 - 1);
            widget("ComboBox1").enabled = false;
            for (const char* l : {"Label40", "Label41", "Label42"})
                widget(l).text = "Порог";
            // The threshold spins are missing on purpose: ShowThresholdWidgets shows them together
            // with the stored values.
            show({"Label37", "Label38", "Label39", "CheckBox1", "CheckBox2", "CheckBox3", "Label40", "Label41",
                  "Label42"});
            break;
        }
        case T::UnitBrisa:
        case T::UnitOmbra:
            layoutDetectionUnit(o.Type == T::UnitOmbra);
            break;
        default:
            // Leaving here skips the buttons, so an unsupported type ends with every widget hidden
            // and only the default caption and heights set.
            return;  // no family: nothing shown, no buttons
    }
    show({"BitBtn1", "BitBtn2"});
}

void SettingsPanel::layoutKavoMirta(int variant) {
    static const char* const kCaptions[] = {"Настройка-Kavo-Mirta", "Настройка-Kavo-Mirta24", "Настройка-Kavo-Mirta(Б)",
                                            "Настройка-Kavo-Soren", "Настройка-Hodan",        "Настройка-Vilna-1л"};
    // A variant outside 0 to 5 takes the first caption, and the switch and the clock choice below
    // give it the common entries as well.
    caption_ = variant >= 0 && variant <= 5 ? kCaptions[variant] : kCaptions[0];
    widget("Label11").text = "Пороги";
    widget("Label12").text = "Условие сработки";
    show({"Label11", "Label12", "Label14"});
    fill("ComboBox1", mirtaThresholds(variant));
    Items conditions{"Неопределено"};
    switch (variant) {
        case 3:
            conditions.insert(conditions.end(), {"Нормальный", "Помехозащищенный"});
            break;
        case 4:
            conditions.insert(conditions.end(), {"Настройка", "Работа"});
            break;
        case 5:
            conditions.insert(conditions.end(), {"Медленный", "Быстрый"});
            break;
        default:
            conditions.insert(conditions.end(), {"Основной", "Дополнительный"});
            break;
    }
    fill("ComboBox2", conditions);
    Items clocks{"Неопределено"};
    if (variant == 2)
        clocks.insert(clocks.end(), {"Такт 1", "Такт 2"});
    else if (variant == 4)
        clocks.insert(clocks.end(), {"УШ 1", "УШ 2", "УШ 3", "УШ 4"});
    else
        clocks.insert(clocks.end(), {"Такт 1", "Такт 2", "Такт 3", "Такт 4"});
    fill("ComboBox5", clocks);
}

// Stacks label and widget rows from kRows, replacing the form places. It relies on the reset in
// LayoutSettingsPanel to have hidden the widgets of rows it doesn't use.
void SettingsPanel::layoutDetectionUnit(bool ombra) {
    // One row: left label and widget, right label and widget (empty: none), entries or range.
    enum class Entries { OnOff, Threshold, Time, Count, Crossing, Attenuation };
    struct Row {
        const char *leftLabel, *leftWidget, *rightLabel, *rightWidget;
        const char *leftText, *rightText;  // detection unit of a Brisa-M/Tavel-M unit
        const char *ombraLeft, *ombraRight;
        Entries entries;
    };
    // The first five rows serve both unit kinds and carry both sets of texts; the rest have no
    // Ombra texts. Keep the shared rows first, because the Ombra layout simply stops after them.
    static constexpr Row kRows[] = {
        {"Label11", "ComboBox1", "Label12", "ComboBox2", "Ф1ЧЭ1", "Ф2ЧЭ1", "Ф1", "Ф2", Entries::OnOff},
        {"Label15", "CSpinEdit4", "Label16", "CSpinEdit5", "Порог Ф1ЧЭ1", "Порог Ф2ЧЭ1", "Порог Ф1", "Порог Ф2",
         Entries::Threshold},
        {"Label93", "ComboBox21", "Label94", "ComboBox22", "Время возд. Ф1ЧЭ1", "Время возд. Ф2ЧЭ1", "Время возд. Ф1",
         "Время возд. Ф2", Entries::Time},
        {"Label104", "ComboBox23", "Label105", "ComboBox24", "Число возд. Ф1ЧЭ1", "Число возд. Ф2ЧЭ1", "Число возд. Ф1",
         "Число возд. Ф2", Entries::Count},
        {"Label106", "CSpinEdit6", "Label107", "CSpinEdit7", "Длит. преод. Ф1ЧЭ1", "Длит. преод. Ф2ЧЭ1",
         "Длит. преод. Ф1", "Длит. преод. Ф2", Entries::Crossing},
        {"Label118", "ComboBox31", "", "", "Ослабление ЧЭ1", "", "", "", Entries::Attenuation},
        {"Label108", "ComboBox25", "Label109", "ComboBox26", "Ф1ЧЭ2", "Ф2ЧЭ2", "", "", Entries::OnOff},
        {"Label110", "CSpinEdit8", "Label111", "CSpinEdit9", "Порог Ф1ЧЭ2", "Порог Ф2ЧЭ2", "", "", Entries::Threshold},
        {"Label112", "ComboBox27", "Label113", "ComboBox28", "Время возд. Ф1ЧЭ2", "Время возд. Ф2ЧЭ2", "", "",
         Entries::Time},
        {"Label114", "ComboBox29", "Label115", "ComboBox30", "Число возд. Ф1ЧЭ2", "Число возд. Ф2ЧЭ2", "", "",
         Entries::Count},
        {"Label116", "CSpinEdit10", "Label117", "CSpinEdit11", "Длит. преод. Ф1ЧЭ2", "Длит. преод. Ф2ЧЭ2", "", "",
         Entries::Crossing},
        {"Label119", "ComboBox32", "", "", "Ослабление ЧЭ2", "", "", "", Entries::Attenuation},
    };
    const int rows = ombra ? 5 : 12;
    // The full layout has a group taller than its visible part, 650 against 400, so it scrolls;
    // the five-row one fits in 300.
    scrollHeight_ = ombra ? 300 : 400;
    groupHeight_ = ombra ? 300 : 650;
    auto place = [&](const char* label, const char* w, const char* text, int x, int row, Entries e) {
        auto& l = widget(label);
        l.text = text;
        l.x = x;
        // Row 0 has its label at 16 and its widget at 32; row 4 has them at 208 and 224.
        l.y = 16 + kRowStepPx * row;
        l.visible = true;
        auto& v = widget(w);
        v.x = x;
        v.y = 32 + kRowStepPx * row;
        v.visible = true;
        v.enabled = true;
        switch (e) {
            case Entries::OnOff:
                fill(w, {"Выкл", "Вкл"});
                break;
            case Entries::Time:
                fill(w, impactTimes());
                break;
            case Entries::Count:
            case Entries::Attenuation:
                fill(w, numbers(1, 10));
                break;
            case Entries::Threshold:
            case Entries::Crossing:
                v.min = 1;
                v.max = e == Entries::Threshold ? 65535 : 100;
                // Starts from the minimum, so a value left by the previous unit doesn't show
                // before this unit's settings are read.
                v.value = 1;
                break;
        }
        // An attenuation row has no right half, so its list is stretched across both columns, to
        // 224. The next layout's reset restores the form width.
        if (e == Entries::Attenuation) v.w = 2 * kListW + 14;
    };
    for (int r = 0; r < rows; ++r) {
        const Row& row = kRows[r];
        place(row.leftLabel, row.leftWidget, ombra ? row.ombraLeft : row.leftText, kLeft, r, row.entries);
        // An empty string marks a missing right half; the test reads its first character, so the
        // field must not be null.
        if (*row.rightLabel)
            place(row.rightLabel, row.rightWidget, ombra ? row.ombraRight : row.rightText, kRight, r, row.entries);
    }
    // Taken from the last row laid out: 224 + 32 = 256 with five rows, 560 + 32 = 592 with twelve.
    const int lastWidgetY = widget(kRows[rows - 1].leftWidget).y;
    widget("BitBtn1").y = widget("BitBtn2").y = lastWidgetY + kButtonGapPx;
}

// Shows the stored filter settings of sensing element e, counted from 0, and makes the spins
// visible that the Brisa/Tavel layout left hidden. Call it after the layout, which would hide them
// again and clear the ticks.
void SettingsPanel::ShowThresholdWidgets(const tables::TKavo_KoncentratorDev& d, int e) {
    // Covers -1 from a list with no selection; the panel and revision_ stay as they were.
    if (e < 0 || e > 3) return;
    static const char* const kChecks[] = {"CheckBox1", "CheckBox2", "CheckBox3"};
    static const char* const kSpins[] = {"CSpinEdit1", "CSpinEdit2", "CSpinEdit3"};
    for (int f = 0; f < 3; ++f) {
        // FilterOn is flat, three filters per element: element 2, filter 1 is at 3 * 2 + 1 = 7.
        // SensorParams holds the thresholds by element and then filter.
        widget(kChecks[f]).checked = d.FilterOn[static_cast<std::size_t>(3 * e + f)] != 0;
        widget(kSpins[f]).value = d.SensorParams[static_cast<std::size_t>(e)][static_cast<std::size_t>(f)];
        widget(kChecks[f]).visible = true;
        widget(kSpins[f]).visible = true;
    }
    widget("Label11").visible = true;
    widget("ComboBox1").visible = true;
    ++revision_;
}

}  // namespace kavox::diag
