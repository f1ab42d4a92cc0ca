// The configurator's window offscreen: a control for every setting of the complex (each set as the
// user sets it, saved, and its key's bytes read from the file; then New and Open of that file),
// every text of the language file in its place, the groups each edition shows, and the object
// panel's captions, type picture and cursor fields.
#include "common/cp1251.h"
#include "common/edition.h"
#include "common/prompt.h"
#include "setup/ui/icondlg.h"
#include "setup/ui/mainform.h"
#include "setup/ui/mysqldlg.h"
#include "tests/setup/setupwindowfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

#include <functional>

#include <gtest/gtest.h>

using namespace kavox;
using namespace kavox::setup;

namespace {

// Drives the configurator's main window offscreen and compares what its controls show with the
// bytes of the files it reads and writes. Most checks are table driven: a row names a control
// together with its expected text, value or state, and one loop applies the table to a live form.
// Files of the test's own program folder feed the form, so a language file or edition marker is
// written before FormCreate, while kavox.ini passes through the form's chooseFile hook. Prompts
// must be scripted before the call that raises them, since the base fixture's teardown fails on
// unused answers and unexpected prompts.
class WardsetupControls : public kavox::setup::testing::AnsweredPromptsWindowTest {};

// The value of key in section as the file's bytes hold it ("<none>" when the line is missing).
std::string rawValue(const std::string& bytes, const std::string& section, const std::string& key) {
    // Both brackets and the line end belong to the search text, so looking for ULMEN cannot stop
    // inside [LOMARMULMEN].
    const std::size_t start = bytes.find("[" + section + "]\r\n");
    if (start == std::string::npos) return "<none>";
    // The section ends at the line break before the next header; npos means it is the last one and
    // runs to the end of the file.
    const std::size_t end = bytes.find("\r\n[", start + 1);
    // The two extra characters keep the line break of the section's last line, which the value
    // search below ends on. For "[A]\r\nx=1\r\n[B]" start is 0 and end is 8, so the body is the 10
    // characters "[A]\r\nx=1\r\n".
    const std::string body = bytes.substr(start, end == std::string::npos ? std::string::npos : end - start + 2);
    // The key has to fill the line up to its "=": Port does not match Port2, and Interval does not
    // match the tail of KeepAliveInterval. The header's own line break, kept in the body, lets the
    // first key of the section match too.
    const std::size_t at = body.find("\r\n" + key + "=");
    if (at == std::string::npos) return "<none>";
    // Skips the line break (2), the key and the "=" (1). In "[PARAMS]\r\nSoundType=2" the match is
    // at 8, so the value starts at 8 + 2 + 9 + 1 = 20.
    const std::size_t from = at + 2 + key.size() + 1;
    // If no line break follows the value, find gives npos and the substring runs to the end of the
    // body.
    return body.substr(from, body.find("\r\n", from) - from);
}

// One setting: the user's change, what the control shows, the value written, and what the
// control shows after the change (and after Open of the saved file) and after New.
struct SettingRow {
    const char* section;
    const char* key;
    // The two callbacks take the form as an argument and hold no reference to one, so the rows can
    // be built before or apart from the window they are applied to.
    std::function<void(TMainForm&)> set;
    std::function<std::string(TMainForm&)> shown;
    // The file text and the shown text are kept apart because they can differ: a ticked box is "1"
    // in the file and "on" here, and a level of 4.5 is shown as "4.50".
    std::string file, shownSet, shownNew;
};

// Pointer to a data member of the form that is itself a W*. A row names its control through it, as
// in &TMainForm::ComboBox27, and (f.*m) fetches the widget from whichever form is passed in.
template <typename W>
using Member = W* TMainForm::*;

// Row of a setting stored as its list position: entry 2 is expected as "2" both in the file and
// from currentIndex. newEntry is the position a new configuration shows.
SettingRow listRow(const char* section, const char* key, Member<QComboBox> m, int entry, int newEntry) {
    return {section,
            key,
            [m, entry](TMainForm& f) {
                (f.*m)->setCurrentIndex(entry);
                // QComboBox sends activated when a user picks an entry, not when setCurrentIndex
                // is called from code. Sending it by hand lets handlers tied to the user's choice
                // run as well.
                emit(f.*m)->activated(entry);
            },
            [m](TMainForm& f) { return std::to_string((f.*m)->currentIndex()); },
            std::to_string(entry),
            std::to_string(entry),
            std::to_string(newEntry)};
}
// Row of a whole number, expected in the file as plain decimal digits without padding. The value
// has to lie within the field's range, or setValue would clamp it and the comparison would fail.
SettingRow numberRow(const char* section, const char* key, Member<NumberField> m, int value, int newValue) {
    return {section,
            key,
            [m, value](TMainForm& f) { (f.*m)->setValue(value); },
            [m](TMainForm& f) { return std::to_string((f.*m)->value()); },
            std::to_string(value),
            std::to_string(value),
            std::to_string(newValue)};
}
// Row of a check box that is clear in a new configuration; ticking it must write 1.
SettingRow checkRow(const char* section, const char* key, Member<QCheckBox> m) {
    return {section, key, [m](TMainForm& f) { (f.*m)->setChecked(true); },
            [m](TMainForm& f) { return std::string((f.*m)->isChecked() ? "on" : "off"); }, "1", "on", "off"};
}

// Builds the table for the round-trip test. A new row needs a set value that differs from its
// new-configuration value, otherwise a control that is not saved or not loaded would pass
// unnoticed.
std::vector<SettingRow> settingRows() {
    using F = TMainForm;
    // The five ports set here run from 2001 to 2005 without a repeat, so two port fields swapped
    // between keys or sections give a wrong number in the file rather than a chance match.
    std::vector<SettingRow> rows = {
        listRow("PARAMS", "SoundType", &F::ComboBox27, 2, 0),
        listRow("Kavo", "AutoDK", &F::ComboBox6, 3, 0),
        numberRow("Kavo", "BrisaDirectionInterval", &F::CSpinEdit18, 77, 20),
        listRow("ULMEN", "UlmenAutoDkUse", &F::ComboBox33, 1, 0),
        numberRow("LOMARMTV", "Port", &F::CSpinEdit1, 2001, 1972),
        numberRow("LOMARMTV", "Port2", &F::CSpinEdit3, 2002, 1974),
        numberRow("LOMARMTV", "KeepAliveInterval", &F::CSpinEdit9, 33, 20),
        listRow("LOMARMTV", "ThermostatUse", &F::ComboBox23, 1, 0),
        listRow("LOMARMTV", "dtInfoToJpg", &F::ComboBox30, 1, 0),
        listRow("INTEGRATION", "Use", &F::ComboBox32, 1, 0),
        numberRow("INTEGRATION", "Port", &F::CSpinEdit10, 2003, 1973),
        numberRow("INTEGRATION", "Port2", &F::CSpinEdit26, 2004, 1976),
        numberRow("INTEGRATION", "KeepAliveInterval", &F::CSpinEdit19, 25, 10),
        listRow("MYSQL", "Mode", &F::ComboBox11, 1, 0),
        checkRow("MYSQL", "P1", &F::CheckBox2),
        checkRow("MYSQL", "P2", &F::CheckBox3),
        checkRow("MYSQL", "AutoDbStart", &F::CheckBox4),
        numberRow("MYSQL", "AutoDbStartHour", &F::CSpinEdit24, 23, 0),
        numberRow("MYSQL", "AutoDbStartMinute", &F::CSpinEdit25, 59, 0),
        numberRow("ADAM4068", "Interval", &F::CSpinEdit6, 990, 100),
        checkRow("TABLO", "Blinking", &F::CheckBox1),
        listRow("LOMARMULMEN", "Speed", &F::ComboBox25, 7, 0),
        numberRow("LOMARMULMEN", "Timeout", &F::RxSpinEdit3, 999, 50),
        listRow("BACKUP", "MaxBdStringCnt", &F::ComboBox8, 10, 0),
        numberRow("PINDAR", "Port", &F::CSpinEdit2, 2005, 1975),
    };
    // The hidden voltage levels, two decimals.
    rows.push_back({"Kavo", "Ul", [](F& f) { f.RxSpinEdit1->setValue(1.25); },
                    [](F& f) { return f.RxSpinEdit1->text().toStdString(); }, "1.25", "1.25", "0.00"});
    // The file holds the shortest form, 4.5, while the field pads to two decimals, 4.50; hence
    // different strings for one value.
    rows.push_back({"Kavo", "Uh", [](F& f) { f.RxSpinEdit2->setValue(4.5); },
                    [](F& f) { return f.RxSpinEdit2->text().toStdString(); }, "4.5", "4.50", "5.00"});
    // The camera remote-test interval is stored as its entry times ten.
    rows.push_back({"LOMARMTV", "AutoDkPeriod",
                    [](F& f) { f.ComboBox31->setCurrentIndex(0); },
                    [](F& f) { return f.ComboBox31->currentText().toStdString(); }, "0", "Постоянно", "10 мин."});
    // The setting is read from the second radio button: checked is written as 1, unchecked counts
    // as "always", the state of a new configuration.
    rows.push_back({"ULMEN", "UlmenFixNewWarning", [](F& f) { f.RadioButton2->setChecked(true); },
                    [](F& f) { return std::string(f.RadioButton2->isChecked() ? "after reset" : "always"); }, "1",
                    "after reset", "always"});
    // The set name differs from the default, localhost, so a host that is not written or not read
    // back is noticed.
    rows.push_back({"PINDAR", "Host", [](F& f) { f.Edit8->setText(QStringLiteral("pindar.local")); },
                    [](F& f) { return f.Edit8->text().toStdString(); }, "pindar.local", "pindar.local", "localhost"});
    return rows;
}

}  // namespace

// Takes the whole table through set, Save, New, Open and a second Save. The order matters: New has
// to come between Save and Open, or the values left in the controls by the first loop would
// satisfy the check after Open.
TEST_F(WardsetupControls, EverySettingGoesFromItsControlIntoTheFileAndBack) {
    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    // Stands in for the file dialog. Open and Save get the same path whatever arguments they pass,
    // so both work on one file in the test's folder.
    form.chooseFile = [&](bool, const std::string&) { return box_.home + "/kavox.ini"; };
    const std::vector<SettingRow> rows = settingRows();
    for (const SettingRow& r : rows) {
        SCOPED_TRACE(std::string(r.section) + " " + r.key);
        // Checked just before the row's own change, when the rows above it have already been set.
        // A control that disturbs another one further down the table therefore shows up here, as
        // well as a wrong default.
        EXPECT_EQ(r.shown(form), r.shownNew) << "a new configuration";
        r.set(form);
    }
    // Stops the test on failure, as the byte checks and the Open below need the saved file.
    ASSERT_TRUE(form.FileSaveItemClick());
    const std::string bytes = readFile("kavox.ini");
    for (const SettingRow& r : rows)
        EXPECT_EQ(rawValue(bytes, r.section, r.key), r.file) << r.section << " " << r.key;

    // Puts the controls back to their defaults, which proves that the values seen after Open come
    // from the file.
    form.FileNewItemClick();
    for (const SettingRow& r : rows)
        EXPECT_EQ(r.shown(form), r.shownNew) << r.section << " " << r.key << " after New";
    ASSERT_TRUE(form.FileOpenItemClick());
    for (const SettingRow& r : rows)
        EXPECT_EQ(r.shown(form), r.shownSet) << r.section << " " << r.key << " after Open";
    // Save of the opened file gives the same bytes.
    ASSERT_TRUE(form.FileSaveItemClick());
    // Compares the complete file, so a line that has no row in the table must also survive Open
    // and Save unchanged.
    EXPECT_EQ(readFile("kavox.ini"), bytes);
}

// Two kinds of correction meet here. List positions 7 and 11 fall back to 0 instead of the last
// entry, while numbers go to the nearer end of their range: 99 to 40, 1 to 5 and 30 to 23.
TEST_F(WardsetupControls, ValuesOutsideTheirRangeOrListAreShownWithinThem) {
    // A hand-edited file: a list position past its list reads as the key's default, a number
    // outside its field's range is shown at the nearest end; Open says so once, and Save writes
    // what the controls show.
    writeFile("kavox.ini",
              "[PARAMS]\r\nSoundType=7\r\n[LOMARMTV]\r\nKeepAliveInterval=99\r\n[INTEGRATION]\r\n"
              "KeepAliveInterval=1\r\n[MYSQL]\r\nAutoDbStartHour=30\r\n[BACKUP]\r\nMaxBdStringCnt=11\r\n");
    // Scripted ahead of Open, which raises it. One prompt lists the five replacements, the two
    // list settings first and then the three numbers, so its order differs from that of the
    // sections in the file. A second prompt, on Open or on Save, would fail the fixture's
    // teardown.
    prompt_.expect("Значения, которые не допускают поля программы, заменены ближайшими допустимыми; при "
                   "сохранении будут записаны новые значения:\n\n[PARAMS] SoundType: 7 → 0\n[BACKUP] "
                   "MaxBdStringCnt: 11 → 0\n[LOMARMTV] KeepAliveInterval: 99 → 40\n[INTEGRATION] "
                   "KeepAliveInterval: 1 → 5\n[MYSQL] AutoDbStartHour: 30 → 23",
                   PromptButton::Ok, "Предупреждение");
    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    form.chooseFile = [&](bool, const std::string&) { return box_.home + "/kavox.ini"; };
    ASSERT_TRUE(form.FileOpenItemClick());
    EXPECT_EQ(form.ComboBox27->currentIndex(), 0);
    EXPECT_EQ(form.ComboBox8->currentIndex(), 0);
    EXPECT_EQ(form.CSpinEdit9->value(), 40);
    EXPECT_EQ(form.CSpinEdit19->value(), 5);
    EXPECT_EQ(form.CSpinEdit24->value(), 23);
    // Save follows with no edit in between, so the values below can come only from the correction
    // made by Open.
    ASSERT_TRUE(form.FileSaveItemClick());
    const std::string bytes = readFile("kavox.ini");
    EXPECT_EQ(rawValue(bytes, "LOMARMTV", "KeepAliveInterval"), "40");
    EXPECT_EQ(rawValue(bytes, "INTEGRATION", "KeepAliveInterval"), "5");
    EXPECT_EQ(rawValue(bytes, "MYSQL", "AutoDbStartHour"), "23");
    EXPECT_EQ(rawValue(bytes, "PARAMS", "SoundType"), "0");
    EXPECT_EQ(rawValue(bytes, "BACKUP", "MaxBdStringCnt"), "0");
}

namespace {

// Text a control shows: a box's title, a button's, label's, action's or menu's text.
QString textOf(QObject* o) {
    if (auto* g = qobject_cast<QGroupBox*>(o)) return g->title();
    // The common base of push, tool and radio buttons and check boxes, so one cast serves them
    // all.
    if (auto* b = qobject_cast<QAbstractButton*>(o)) return b->text();
    if (auto* l = qobject_cast<QLabel*>(o)) return l->text();
    if (auto* a = qobject_cast<QAction*>(o)) return a->text();
    if (auto* m = qobject_cast<QMenu*>(o)) return m->title();
    // A control of another kind, or a null pointer, gives a text that no expectation holds, so the
    // comparison fails visibly instead of matching an empty string.
    return QStringLiteral("<no text>");
}

// Returns the entries in list order, so comparing the result checks their number and order as well
// as their texts.
QStringList itemsOf(QComboBox* box) {
    QStringList l;
    for (int i = 0; i < box->count(); ++i)
        l << box->itemText(i);
    return l;
}

}  // namespace

// Each text in the generated language file spells its own section and key, so a control showing
// the wrong text also tells where that text came from. This matters for MsgStr38, which stands in
// both MAINFORM and MSGSTRING: GroupBox11 must show "MAINFORM.MsgStr38".
TEST_F(WardsetupControls, EveryTextOfTheLanguageFileTakesItsPlace) {
    // Each key of the file gets its own text: "SECTION.Key".
    struct Key {
        const char* section;
        const char* key;
    };
    // Keys written into the file. A text expected further down needs its key in this table, or the
    // form has nothing of that name to load.
    const Key keys[] = {
        {"WARDSETUP", "Caption"}, {"WARDSETUP", "FileItemsCaption"}, {"WARDSETUP", "FileNewCaption"},
        {"WARDSETUP", "FileOpenCaption"}, {"WARDSETUP", "FileSaveCaption"}, {"MAINFORM", "ExitItemCaption"},
        {"MAINFORM", "GroupBox1Caption"}, {"WARDSETUP", "PlanGroupBoxCaption"}, {"WARDSETUP", "SpeedButton7Hint"},
        {"WARDSETUP", "SpeedButton8Hint"}, {"WARDSETUP", "Label65Caption"}, {"WARDSETUP", "WARDSETUPInfoStr1"},
        {"WARDSETUP", "WARDSETUPInfoStr2"}, {"WARDSETUP", "WARDSETUPInfoStr3"}, {"WARDSETUP", "ObjGroupBoxCaption"},
        {"WARDSETUP", "GroupBox2Caption"}, {"WARDSETUP", "Label36Caption"}, {"WARDSETUP", "Label1Caption"},
        {"WARDSETUP", "BitBtn1Caption"}, {"WARDSETUP", "BitBtn2Caption"}, {"WARDSETUP", "BitBtn3Caption"},
        {"WARDSETUP", "BitBtn10Caption"}, {"WARDSETUP", "BitBtn4Caption"}, {"WARDSETUP", "BitBtn5Caption"},
        {"WARDSETUP", "GroupBox24Caption"}, {"WARDSETUP", "Label48Caption"}, {"WARDSETUP", "WARDSETUPInfoStr17"},
        {"WARDSETUP", "WARDSETUPInfoStr18"}, {"WARDSETUP", "WARDSETUPInfoStr19"}, {"WARDSETUP", "WARDSETUPInfoStr20"},
        {"WARDSETUP", "WARDSETUPInfoStr21"}, {"WARDSETUP", "WARDSETUPInfoStr22"}, {"WARDSETUP", "Button5Caption"},
        {"WARDSETUP", "GroupBox10Caption"}, {"WARDSETUP", "WARDSETUPInfoStr31"}, {"WARDSETUP", "WARDSETUPInfoStr30"},
        {"WARDSETUP", "WARDSETUPInfoStr63"}, {"WARDSETUP", "Label53Caption"}, {"WARDSETUP", "Label54Caption"},
        {"MAINFORM", "DarvoDkKan2Item"}, {"MAINFORM", "DarvoDkKan3Item"}, {"MAINFORM", "DarvoDkKan4Item"},
        {"WARDSETUP", "GroupBox1Caption"}, {"WARDSETUP", "RadioButton1Caption"}, {"WARDSETUP", "RadioButton2aption"},
        {"MAINFORM", "MsgStr38"}, {"MSGSTRING", "MsgStr38"}, {"MSGSTRING", "MsgStr35"}, {"MSGSTRING", "MsgStr36"},
        {"MSGSTRING", "MsgStr37"}, {"MSGSTRING", "MsgStr27"}, {"WARDSETUP", "Label34Caption"},
        {"WARDSETUP", "BitBtn11Caption"}, {"WARDSETUP", "Label47Caption"}, {"WARDSETUP", "GroupBox12Caption"},
        {"WARDSETUP", "WARDSETUPInfoStr64"}, {"OPERATORSDLG", "OperatorsDlgLabel2Caption"}, {"DB", "MainCaption"},
        {"WARDSETUP", "Button1Caption"}, {"WARDSETUP", "Label15Caption"}, {"WARDSETUP", "ComboBox11Item0"},
        {"WARDSETUP", "ComboBox11Item1"}, {"WARDSETUP", "CheckBox2Caption"}, {"WARDSETUP", "CheckBox3Caption"},
        {"WARDSETUP", "GroupBox4Caption"}, {"WARDSETUP", "Label24Caption"}, {"WARDSETUP", "Label25Caption"},
        {"WARDSETUP", "Dk_pdiCaption"}, {"WARDSETUP", "Tordal_pdiCaption"}, {"TABLE1STRINGS", "Table1Str11"},
        {"TABLE1STRINGS", "Table1Str12"}, {"MSGSTRING", "MsgStr7"}, {"MSGSTRING", "ErrorMsg"},
        {"WARDSETUP", "WARDSETUPInfoStr67"}, {"WARDSETUP", "WARDSETUPInfoStr69"}, {"DB", "InfoStr2"},
    };
    // Gathers the lines by section first, because the table returns to a section after leaving it;
    // WARDSETUP, for one, comes before and after MAINFORM. Each section so gets a single header in
    // the file.
    std::map<std::string, std::string> sections;
    for (const Key& k : keys)
        sections[k.section] += std::string(k.key) + "=" + k.section + "." + k.key + "\r\n";
    std::string file;
    for (const auto& [name, lines] : sections)
        file += "[" + name + "]\r\n" + lines + "\r\n";
    // Has to exist before FormCreate, as the captions are checked right after that call with no
    // later reload.
    writeFile("lang1.ini", file);
    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    // Gives the text written for a key: t("DB", "MainCaption") is "DB.MainCaption", the same form
    // the file was built with.
    const auto t = [](const char* section, const char* key) { return QString::fromLatin1(section) + "." + key; };

    // Controls by form name and the key whose text each shows.
    const std::pair<const char*, QString> captions[] = {
        {"FileItems", t("WARDSETUP", "FileItemsCaption")},  {"Label27", t("WARDSETUP", "FileItemsCaption")},
        {"FileNewItem", t("WARDSETUP", "FileNewCaption")},  {"ToolButton1", t("WARDSETUP", "FileNewCaption")},
        {"FileOpenItem", t("WARDSETUP", "FileOpenCaption")}, {"ToolButton2", t("WARDSETUP", "FileOpenCaption")},
        {"FileSaveItem", t("WARDSETUP", "FileSaveCaption")}, {"ToolButton3", t("WARDSETUP", "FileSaveCaption")},
        {"ExitItem", t("MAINFORM", "ExitItemCaption")},     {"TreeGroupBox", t("MAINFORM", "GroupBox1Caption")},
        {"PlanGroupBox", t("WARDSETUP", "PlanGroupBoxCaption")}, {"Label65", t("WARDSETUP", "Label65Caption")},
        {"GroupBox2", t("WARDSETUP", "GroupBox2Caption")},  {"Label36", t("WARDSETUP", "Label36Caption")},
        {"Label46", t("WARDSETUP", "Label36Caption")},      {"Label1", t("WARDSETUP", "Label1Caption")},
        {"BitBtn1", t("WARDSETUP", "BitBtn1Caption")},      {"Button4", t("WARDSETUP", "BitBtn1Caption")},
        {"BitBtn2", t("WARDSETUP", "BitBtn2Caption")},      {"Button6", t("WARDSETUP", "BitBtn2Caption")},
        {"BitBtn3", t("WARDSETUP", "BitBtn3Caption")},      {"BitBtn10", t("WARDSETUP", "BitBtn10Caption")},
        {"BitBtn4", t("WARDSETUP", "BitBtn4Caption")},      {"BitBtn5", t("WARDSETUP", "BitBtn5Caption")},
        {"GroupBox24", t("WARDSETUP", "GroupBox24Caption")}, {"Label48", t("WARDSETUP", "Label48Caption")},
        {"Label33", t("WARDSETUP", "Label48Caption")},      {"Label22", t("WARDSETUP", "Label48Caption")},
        {"Button5", t("WARDSETUP", "Button5Caption")},      {"Button3", t("WARDSETUP", "Button5Caption")},
        {"GroupBox10", t("WARDSETUP", "GroupBox10Caption")}, {"Label49", t("WARDSETUP", "WARDSETUPInfoStr63")},
        {"Label16", t("WARDSETUP", "WARDSETUPInfoStr63")},  {"Label55", t("WARDSETUP", "WARDSETUPInfoStr63")},
        {"Label58", t("WARDSETUP", "WARDSETUPInfoStr63")},  {"Label66", t("WARDSETUP", "WARDSETUPInfoStr63")},
        {"Label35", t("WARDSETUP", "WARDSETUPInfoStr63")},  {"Label17", t("WARDSETUP", "WARDSETUPInfoStr63")},
        {"Label28", t("WARDSETUP", "WARDSETUPInfoStr63")},  {"Label53", t("WARDSETUP", "Label53Caption")},
        {"Label44", t("WARDSETUP", "Label53Caption")},      {"Label56", t("WARDSETUP", "Label53Caption")},
        {"Label59", t("WARDSETUP", "Label53Caption")},      {"Label54", t("WARDSETUP", "Label54Caption")},
        {"Label45", t("WARDSETUP", "Label54Caption")},      {"Label57", t("WARDSETUP", "Label54Caption")},
        {"Label60", t("WARDSETUP", "Label54Caption")},      {"GroupBox20", t("MSGSTRING", "MsgStr27") + " 1"},
        {"GroupBox21", t("MAINFORM", "DarvoDkKan2Item")},   {"GroupBox22", t("MAINFORM", "DarvoDkKan3Item")},
        {"GroupBox23", t("MAINFORM", "DarvoDkKan4Item")},   {"GroupBox1", t("WARDSETUP", "GroupBox1Caption")},
        {"RadioButton1", t("WARDSETUP", "RadioButton1Caption")},
        {"RadioButton2", t("WARDSETUP", "RadioButton2aption")}, {"GroupBox11", t("MAINFORM", "MsgStr38")},
        {"GroupBox6", t("MSGSTRING", "MsgStr37")},          {"Label34", t("WARDSETUP", "Label34Caption")},
        {"Label23", t("WARDSETUP", "Label34Caption")},      {"BitBtn11", t("WARDSETUP", "BitBtn11Caption")},
        {"BitBtn7", t("WARDSETUP", "BitBtn11Caption")},     {"Label47", t("WARDSETUP", "Label47Caption")},
        {"GroupBox12", t("WARDSETUP", "GroupBox12Caption")}, {"Label51", t("WARDSETUP", "WARDSETUPInfoStr64")},
        {"Label52", t("OPERATORSDLG", "OperatorsDlgLabel2Caption")}, {"Label62", t("DB", "MainCaption")},
        {"Button1", t("WARDSETUP", "Button1Caption")},      {"Label15", t("WARDSETUP", "Label15Caption")},
        {"CheckBox2", t("WARDSETUP", "CheckBox2Caption")},  {"CheckBox3", t("WARDSETUP", "CheckBox3Caption")},
        {"GroupBox4", t("WARDSETUP", "GroupBox4Caption")},  {"Label24", t("WARDSETUP", "Label24Caption")},
        {"Label25", t("WARDSETUP", "Label25Caption")},
    };
    // One key may serve several controls, as BitBtn1Caption does for BitBtn1 and Button4, so the
    // table runs by control and not by key. GroupBox20 adds " 1" to a shared text, while its three
    // neighbours have keys of their own.
    for (const auto& [name, expected] : captions) {
        // Looked up as a QObject because the table mixes widgets with actions, which are not
        // widgets. The lookup goes by object name, so renaming a control in the form breaks it
        // here.
        QObject* o = form.findChild<QObject*>(QString::fromLatin1(name));
        ASSERT_NE(o, nullptr) << name;
        EXPECT_EQ(textOf(o), expected) << name;
    }
    // The title is the translated caption followed by a fixed suffix that does not come from the
    // language file.
    EXPECT_EQ(form.windowTitle(), t("WARDSETUP", "Caption") + " - r.12.11.2019");
    EXPECT_EQ(form.findChild<QWidget*>("SpeedButton7")->toolTip(), t("WARDSETUP", "SpeedButton7Hint"));
    EXPECT_EQ(form.findChild<QWidget*>("SpeedButton8")->toolTip(), t("WARDSETUP", "SpeedButton8Hint"));
    EXPECT_EQ(form.SettingsPages->tabText(0), t("WARDSETUP", "ObjGroupBoxCaption"));
    // Joined from two texts, MsgStr35 before MsgStr36; ComboBox15 below lists the same two the
    // other way round.
    EXPECT_EQ(form.VideoGroupBox->title(), t("MSGSTRING", "MsgStr35") + ", " + t("MSGSTRING", "MsgStr36"));

    // Lists built from the texts.
    EXPECT_EQ(itemsOf(form.ComboBox27), QStringList({t("WARDSETUP", "WARDSETUPInfoStr1"),
                                                     t("WARDSETUP", "WARDSETUPInfoStr2"),
                                                     t("WARDSETUP", "WARDSETUPInfoStr3")}));
    EXPECT_EQ(itemsOf(form.ComboBox26),
              QStringList({t("WARDSETUP", "WARDSETUPInfoStr17"), t("WARDSETUP", "WARDSETUPInfoStr18")}));
    EXPECT_EQ(itemsOf(form.ComboBox20),
              QStringList({t("WARDSETUP", "WARDSETUPInfoStr31"), t("WARDSETUP", "WARDSETUPInfoStr30")}));
    EXPECT_EQ(itemsOf(form.ComboBox11),
              QStringList({t("WARDSETUP", "ComboBox11Item0"), t("WARDSETUP", "ComboBox11Item1")}));
    EXPECT_EQ(itemsOf(form.ComboBox13),
              QStringList({t("TABLE1STRINGS", "Table1Str11"), t("TABLE1STRINGS", "Table1Str12")}));
    // The port lists share their first entry with ComboBox13, a text from the language file, and
    // the ports follow it. That makes 1 + 4 = 5 entries for ComboBox7 and 1 + 99 = 100 for the
    // others.
    for (QComboBox* port : {form.ComboBox14, form.ComboBox5, form.ComboBox21, form.ComboBox22, form.ComboBox24,
                            form.ComboBox7}) {
        EXPECT_EQ(port->itemText(0), t("TABLE1STRINGS", "Table1Str11"));
        EXPECT_EQ(port->count(), port == form.ComboBox7 ? 5 : 100) << "the Lomar matrix takes COM1 to COM4";
    }
    EXPECT_EQ(itemsOf(form.ComboBox15), QStringList({t("TABLE1STRINGS", "Table1Str11"), t("MSGSTRING", "MsgStr36"),
                                                     t("MSGSTRING", "MsgStr35")}));
    // The heading of the first column, "N", is fixed; the other four come from the language file.
    QStringList headers;
    for (int c = 0; c < form.AdvStringGrid1->columnCount(); ++c)
        headers << form.AdvStringGrid1->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, QStringList({"N", t("WARDSETUP", "WARDSETUPInfoStr19"), t("WARDSETUP", "WARDSETUPInfoStr20"),
                                    t("WARDSETUP", "WARDSETUPInfoStr21"), t("WARDSETUP", "WARDSETUPInfoStr22")}));

    // The context menu, a message and the database dialog.
    form.PopupMenu1Popup();
    EXPECT_EQ(form.menuAction(MenuItem::Dk)->text(), t("WARDSETUP", "Dk_pdiCaption"));
    EXPECT_EQ(form.menuAction(MenuItem::Tordal)->text(), t("WARDSETUP", "Tordal_pdiCaption"));
    // The message and its title are translated too, so the prompt is expected with the generated
    // texts. The test has added no operator before it asks to edit one.
    prompt_.expect("MSGSTRING.MsgStr7", PromptButton::Ok, "MSGSTRING.ErrorMsg");
    form.OperatorButtonClick(OperatorDlgMode::Edit);
    form.Edit6->setText(QStringLiteral("127.0.0.1"));
    // With the loopback address above, this makes the connection attempt fail locally, without a
    // database server or a network.
    form.CSpinEdit11->setValue(1);  // nothing listens there
    // The checks on the dialog sit inside the callback and would be skipped silently if it were
    // not called; the flag turns that into a failure.
    bool shown = false;
    form.mysqlDialog = [&](TMySQLDlg& d) {
        shown = true;
        EXPECT_EQ(d.GroupBox1->title(), t("WARDSETUP", "WARDSETUPInfoStr67"));
        EXPECT_EQ(d.Button6->text(), t("WARDSETUP", "WARDSETUPInfoStr69"));
        // Looks for the text within the label, which leaves room for further details around it.
        EXPECT_TRUE(d.Label1->text().contains(t("DB", "InfoStr2"))) << d.Label1->text().toStdString();
    };
    form.Button1Click();
    EXPECT_TRUE(shown);
}

// Builds a new form for each of the four editions and holds it against one table, so a group shown
// in the wrong edition is reported by its row and edition number.
TEST_F(WardsetupControls, EachEditionShowsItsGroups) {
    // Per edition, each group or control: 1 shown and enabled, 0 hidden and disabled.
    struct Row {
        const char* what;
        std::function<QWidget*(TMainForm&)> widget;
        // One character per edition, indexed by the edition number: "0100" means shown in edition
        // 1, Ulmen, and hidden in 0, 2 and 3.
        const char* byEdition;  // base, Ulmen, Lomar-M-Ulmen, Lomar-M-TV
    };
    const Row rows[] = {
        {"Список операторов", [](TMainForm& f) { return f.OperatorsGroupBox; }, "1110"},
        {"План и звук", [](TMainForm& f) { return f.PlanGroupBox; }, "1110"},
        {"Kavo lines", [](TMainForm& f) { return f.KavoGroupBox; }, "1000"},
        {"Ulmen and display board", [](TMainForm& f) { return f.UlmenGroupBox; }, "1100"},
        {"Lomar analog", [](TMainForm& f) { return f.LomarGroupBox; }, "1100"},
        {"relay modules", [](TMainForm& f) { return f.AdamGroupBox; }, "1000"},
        {"Voskel", [](TMainForm& f) { return f.VoskelGroupBox; }, "1000"},
        {"Pindar", [](TMainForm& f) { return f.PindarGroupBox; }, "0100"},
        {"Сервер MySQL", [](TMainForm& f) { return f.MySqlGroupBox; }, "1110"},
        {"bridge", [](TMainForm& f) { return f.BridgeGroupBox; }, "0010"},
        {"Резервное копирование", [](TMainForm& f) { return f.BackupGroupBox; }, "1110"},
        {"Ключ администратора", [](TMainForm& f) { return f.KeyGenGroupBox; }, "1001"},
        {"Фиксация новых событий", [](TMainForm& f) { return f.FixGroupBox; }, "1101"},
        {"server start mode", [](TMainForm& f) { return f.ComboBox34; }, "1000"},
        {"server start mode label", [](TMainForm& f) { return f.StartModeLabel; }, "1000"},
        {"reason comments", [](TMainForm& f) { return f.CheckBox2; }, "1111"},
        {"measure comments", [](TMainForm& f) { return f.CheckBox3; }, "1111"},
    };
    // Marker file by edition number; the base edition, 0, is the one without a marker. The order
    // must agree with the edition numbers and with the columns of the table above.
    const char* markers[] = {"", "ulmen.ver", "lomarmulmen.ver", "lomarmtv.ver"};
    for (int edition = 0; edition < 4; ++edition) {
        SCOPED_TRACE(edition);
        // The passes share one program folder, so the marker of the pass before has to go, or two
        // editions would be marked at once. Removing a file that is not there fails harmlessly and
        // the result is ignored.
        for (const char* m : {"ulmen.ver", "lomarmulmen.ver", "lomarmtv.ver"})
            std::remove((box_.home + "/" + m).c_str());
        // The marker is written empty, so its presence alone must select the edition.
        if (*markers[edition]) writeFile(markers[edition], "");
        TMainForm form;
        ASSERT_TRUE(form.FormCreate());
        // Ends the test if the marker was not recognised, since the rows would then be compared
        // with the wrong column.
        ASSERT_EQ(form.Edition, edition);
        for (const Row& r : rows) {
            QWidget* w = r.widget(form);
            const bool on = r.byEdition[edition] == '1';
            // The form is not shown in this test, so isVisible would be false for its child
            // widgets whatever the edition. isHidden tells the widget's own state.
            EXPECT_EQ(!w->isHidden(), on) << r.what;
            // Asks for the widget's own state relative to its parent; plain isEnabled would also
            // be false when some group further up is disabled.
            EXPECT_EQ(w->isEnabledTo(w->parentWidget()), on) << r.what;
        }
        // The client mode is hidden in every edition, at its first entry; the comment boxes clear.
        EXPECT_TRUE(form.ComboBox11->isHidden());
        EXPECT_TRUE(form.Label15->isHidden());
        EXPECT_EQ(form.ComboBox11->currentIndex(), 0);
        EXPECT_FALSE(form.CheckBox2->isChecked());
        EXPECT_EQ(form.LyrneImportItem->isVisible(), edition == kEditionLomarMTv);
        // The plan page holds nothing in the Lomar-M-TV edition and is not offered there.
        EXPECT_EQ(form.SettingsPages->isTabVisible(1), edition != kEditionLomarMTv);
    }
}

// Walks one shown form through object types, so a later step starts from the state the earlier
// ones left. It runs without a marker file and thus in the base edition.
TEST_F(WardsetupControls, ObjectPanelCaptionsPictureAndCursorFields) {
    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    // Needed for the isVisible checks below, which require the whole chain of parents to be shown,
    // and for the layout to give the buttons their real geometry.
    form.show();
    QApplication::processEvents();
    const QRect buttons = form.BitBtn1->geometry();
    // Selects a type as a user would: the index, then the activated signal that setCurrentIndex
    // does not send. Events are processed before the comparison so that a pending relayout has
    // moved whatever it is going to move.
    const auto choose = [&](int pos) {
        form.ComboBox16->setCurrentIndex(pos);
        emit form.ComboBox16->activated(pos);
        QApplication::processEvents();
        // The editing buttons stay where they are whatever the type shows.
        EXPECT_EQ(form.BitBtn1->geometry(), buttons) << "position " << pos;
    };
    // Visits the complete list for the sake of the geometry check inside choose; the captions are
    // checked for chosen types below.
    for (int pos = 0; pos < form.ComboBox16->count(); ++pos)
        choose(pos);

    // Address captions by type.
    choose(20);
    EXPECT_EQ(form.AddressLabel->text(), QStringLiteral("IP-адрес камеры"));
    EXPECT_EQ(form.SecondAddressLabel->text(), QStringLiteral("IP-адрес поворотной платформы"));
    EXPECT_TRUE(form.SecondAddressLabel->isVisible());
    EXPECT_FALSE(form.Image1->isVisible());
    choose(21);
    EXPECT_EQ(form.AddressLabel->text(), QStringLiteral("IP-адрес"));
    choose(29);
    EXPECT_EQ(form.AddressLabel->text(), QStringLiteral("IP-адрес или сетевое имя"));
    // The type picture: picture 55 of the configurator's list.
    ASSERT_TRUE(form.Image1->isVisible());
    // Compared as images because QPixmap has no comparison by content. The picture number is not
    // the list position: position 29 shows picture 55 and position 13 shows picture 16.
    EXPECT_EQ(form.Image1->pixmap().toImage(), SetupListPicture(55).toImage());
    choose(13);
    EXPECT_EQ(form.Image1->pixmap().toImage(), SetupListPicture(16).toImage());

    // The port field of a UDP line device, the complex number of an input with Pindar on.
    choose(7);
    // The second entry of ComboBox35 brings up the port field, which must then hold 4001 without
    // the test having set it.
    form.ComboBox35->setCurrentIndex(1);
    emit form.ComboBox35->activated(1);
    EXPECT_TRUE(form.RxSpinEdit5->isVisible());
    EXPECT_EQ(form.PortLabel->text(), QStringLiteral("Порт"));
    EXPECT_TRUE(form.PortLabel->isVisible());
    EXPECT_EQ(form.RxSpinEdit5->value(), 4001);
    EXPECT_EQ(form.SecondAddressLabel->text(), QStringLiteral("IP-адрес"));
    // The Pindar group is disabled in the base edition, so the test enables it by hand before
    // switching Pindar on. Choosing the type afterwards makes the panel take the new state into
    // account.
    form.PindarGroupBox->setEnabled(true);
    form.ComboBox17->setCurrentIndex(1);
    emit form.ComboBox17->activated(1);
    choose(1);
    EXPECT_TRUE(form.PortLabel->isVisible());
    // The label that read "Порт" for the line device is reused with another caption, so its text
    // has to follow the type as well as its visibility.
    EXPECT_EQ(form.PortLabel->text(), QStringLiteral("№ комплекса Torvim"));

    // The extra-information fields carry their captions.
    EXPECT_TRUE(form.GroupBox25->isVisible());
    QStringList captions;
    // Collects the labels by type and searches them for the captions, so neither their object
    // names nor their order matter.
    for (QLabel* l : form.GroupBox25->findChildren<QLabel*>())
        captions << l->text();
    EXPECT_TRUE(captions.contains(QStringLiteral("Описание")));
    EXPECT_TRUE(captions.contains(QStringLiteral("Географ. широта")));
    EXPECT_TRUE(captions.contains(QStringLiteral("Географ. долгота")));

    // A DevLine camera: the cursor fields follow the cursor at the mailbox timer's ticks.
    choose(28);
    ASSERT_TRUE(form.GroupBox27->isVisible());
    EXPECT_TRUE(form.Edit19->isReadOnly());
    // Calls the tick handler directly instead of waiting for the timer. The fields are compared
    // with the global cursor position read right afterwards, so the cursor must not move in
    // between.
    form.CfgTimerTimer();
    EXPECT_EQ(form.Edit19->text(), QString::number(QCursor::pos().x()));
    EXPECT_EQ(form.Edit20->text(), QString::number(QCursor::pos().y()));
    form.close();
}

TEST_F(WardsetupControls, LomarTvCameraListsAreCaptioned) {
    // Selects the Lomar-M-TV edition and therefore has to be written before the form is created.
    writeFile("lomarmtv.ver", "");
    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    EXPECT_EQ(form.Label2->text(), QStringLiteral("Устройство"));
    EXPECT_EQ(form.Label4->text(), QStringLiteral("ТВ-камера"));
    // isHidden is used because this form is not shown, where isVisible would be false even for a
    // label meant to be seen.
    EXPECT_FALSE(form.Label2->isHidden());
    EXPECT_FALSE(form.Label4->isHidden());
    EXPECT_TRUE(form.Label3->isHidden());
}
