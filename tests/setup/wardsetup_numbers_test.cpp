// The numeric fields of the configurator's window, offscreen: a number typed key by key into a
// field, taken with Enter, and the key File Save writes for it. Refused numbers leave the key at
// the value it had, so a cut or clamped number nobody typed never reaches the file.
#include "common/inifile.h"
#include "setup/ui/mainform.h"
#include "setup/ui/numberfield.h"
#include "tests/setup/setupwindowfixture.h"
#include "tests/setup/typing.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

using namespace kavox;
using namespace kavox::setup;

namespace {

// Adds nothing to its base, which supplies the window setup and `box_`; it only gives the tests
// below a suite name of their own.
class WardsetupNumbers : public kavox::setup::testing::AnsweredPromptsWindowTest {};

// One case, run in a fixed order: `before`, typing into `field`, `after`, Save, then the
// comparison of one key. The functions take the form as an argument because the loop builds a new
// form for each row, so a row cannot hold a pointer to a widget.
struct Row {
    const char* typed;
    std::function<QAbstractSpinBox*(TMainForm&)> field;
    std::function<void(TMainForm&)> before;  // what the installer does first (may be empty)
    std::function<void(TMainForm&)> after;   // what makes the value reach the document (may be empty)
    const char* section;
    const char* key;
    const char* saved;  // "" for a key that is not written
};

// `setCurrentIndex` alone does not emit `activated`, which Qt keeps for a choice made by the user,
// so the signal is sent by hand. It goes out even when the index was already current.
void choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
}

}  // namespace

// For a refused number the expected value is what the key held before the typing: a fresh window's
// own value, or the one `before` put there. So "57567" for the MySQL port must save 3306, while
// "3307" saves itself.
TEST_F(WardsetupNumbers, TypedTextAndTheKeySaved) {
    auto mysqlPort = [](TMainForm& f) -> QSpinBox* { return f.CSpinEdit11; };
    // The Kavo interval edits the line its port list shows: line 1, 100 ms before the typing.
    auto kavoInterval = [](TMainForm& f) -> QSpinBox* { return f.CSpinEdit5; };
    // The line is chosen first because the interval field edits whichever line is current.
    // Starting from 100 makes a refusal visible: "123" must leave 100, while "120" replaces it.
    auto line1At100 = [](TMainForm& f) {
        choose(f.ComboBox4, 1);
        kavox::setup::testing::typeInto(f.CSpinEdit5, QStringLiteral("100"));
    };
    // `c` is captured by value, since the returned function outlives this call. The index counts
    // from 0 and the keys from 1, so `interval(0)` goes with UlmenM_Interval1.
    auto interval = [](int c) { return [c](TMainForm& f) -> QSpinBox* { return f.ChannelInterval[c]; }; };
    auto requests = [](int c) { return [c](TMainForm& f) -> QSpinBox* { return f.ChannelRequests[c]; }; };
    // Panel fields reach the file through an added DevLine camera (type position 28).
    auto camera = [](TMainForm& f) { choose(f.ComboBox16, 28); };
    // Runs after the typing, so the object is added with the number already in its field.
    auto addIt = [](TMainForm& f) { f.BitBtn1->click(); };
    auto cameraNumber = [](TMainForm& f) -> QSpinBox* { return f.CSpinEdit4; };
    auto winLeft = [](TMainForm& f) -> QSpinBox* { return f.WinLeft; };
    auto winBottom = [](TMainForm& f) -> QSpinBox* { return f.WinBottom; };
    // Latitude and longitude reach a line device's record through "Изменить" of its group.
    auto lineDevice = [](TMainForm& f) {
        // Here the order is the reverse of the camera's: the device is added first and its node
        // selected, then the coordinate is typed and `change` applies it to that record. The new
        // node is taken as the last one in the tree's list.
        choose(f.ComboBox16, 9);
        f.Edit1->setText(QStringLiteral("Fjorn"));
        f.BitBtn1->click();
        f.selectNode(f.document().tree.nodes().back());
    };
    auto change = [](TMainForm& f) { f.Button7->click(); };
    auto latitude = [](TMainForm& f) -> QAbstractSpinBox* { return f.RxSpinEdit6; };
    auto longitude = [](TMainForm& f) -> QAbstractSpinBox* { return f.RxSpinEdit7; };
    // Rows for one field pair accepted numbers with refused ones around a limit or step: interval
    // 50 is kept, but 75 leaves 1500 although it lies between the accepted 50 and 10000. For
    // coordinates, "55,75" is saved with a point, six decimals pass and a seventh leaves 0.
    const Row rows[] = {
        {"3307", mysqlPort, {}, {}, "MYSQL", "Port", "3307"},
        {"57567", mysqlPort, {}, {}, "MYSQL", "Port", "3306"},
        {"-5", mysqlPort, {}, {}, "MYSQL", "Port", "3306"},
        {"0", mysqlPort, {}, {}, "MYSQL", "Port", "0"},
        {"5000", kavoInterval, line1At100, {}, "Kavo", "KavoPortInterval1", "100"},
        {"4995", kavoInterval, line1At100, {}, "Kavo", "KavoPortInterval1", "4995"},
        {"120", kavoInterval, line1At100, {}, "Kavo", "KavoPortInterval1", "120"},
        {"123", kavoInterval, line1At100, {}, "Kavo", "KavoPortInterval1", "100"},
        {"20", kavoInterval, line1At100, {}, "Kavo", "KavoPortInterval1", "100"},
        {"99999", interval(0), {}, {}, "ULMEN", "UlmenM_Interval1", "1500"},
        {"10000", interval(1), {}, {}, "ULMEN", "UlmenM_Interval2", "10000"},
        {"75", interval(2), {}, {}, "ULMEN", "UlmenM_Interval3", "1500"},
        {"50", interval(3), {}, {}, "ULMEN", "UlmenM_Interval4", "50"},
        {"11", requests(0), {}, {}, "ULMEN", "UlmenM_MaxErrCnt1", "2"},
        {"10", requests(1), {}, {}, "ULMEN", "UlmenM_MaxErrCnt2", "10"},
        {"0", requests(2), {}, {}, "ULMEN", "UlmenM_MaxErrCnt3", "2"},
        {"1", requests(3), {}, {}, "ULMEN", "UlmenM_MaxErrCnt4", "1"},
        {"100", cameraNumber, camera, addIt, "Obj_1", "Num1", "100"},
        {"150", cameraNumber, camera, addIt, "Obj_1", "Num1", "1"},
        {"-10000", winLeft, camera, addIt, "Obj_1", "Num2", "-10000"},
        {"20000", winLeft, camera, addIt, "Obj_1", "Num2", "0"},
        {"12345", winBottom, camera, addIt, "Obj_1", "Y", "0"},
        {"55,75", latitude, lineDevice, change, "Obj_1", "lan", "55.75"},
        {"1234", latitude, lineDevice, change, "Obj_1", "lan", "0"},
        {"90", latitude, lineDevice, change, "Obj_1", "lan", "90"},
        {"-90.000001", latitude, lineDevice, change, "Obj_1", "lan", "0"},
        {"91", latitude, lineDevice, change, "Obj_1", "lan", "0"},
        {"-180", longitude, lineDevice, change, "Obj_1", "lon", "-180"},
        {"-37.617635", longitude, lineDevice, change, "Obj_1", "lon", "-37.617635"},
        {"37.6176351", longitude, lineDevice, change, "Obj_1", "lon", "0"},
    };
    const std::string file = box_.home + "/kavox.ini";
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.section) + " " + r.key + " typed " + r.typed);
        // A new window for each row keeps typed values and added objects from carrying over; the
        // rows that expect Obj_1 rely on their object being the first one added.
        TMainForm form;
        ASSERT_TRUE(form.FormCreate());
        form.chooseFile = [&](bool, const std::string&) { return file; };
        // An empty `std::function` throws when called, so the rows with `{}` have to be skipped
        // here and at `after`.
        if (r.before) r.before(form);
        kavox::setup::testing::typeInto(r.field(form), QString::fromUtf8(r.typed));
        if (r.after) r.after(form);
        ASSERT_TRUE(form.FileSaveItemClick());
        IniFile ini;
        ASSERT_TRUE(ini.load(file));
        // A missing key reads as the default "", which is how a row can expect a key that is not
        // written.
        EXPECT_EQ(ini.readString(r.section, r.key, ""), r.saved);
    }
}

// Every number a field shows, stored outside the field's limits: Open changes it to the nearest
// value the field allows and says so in one box, the field shows that value, and Save writes it.
TEST_F(WardsetupNumbers, AFileValueOutsideTheLimitsIsShownAndSavedAsTheNearestAllowedOne) {
    using Field = std::function<QAbstractSpinBox*(TMainForm&)>;
    // Each entry is used three times: as a line of the file to open, as a change named in the
    // message, and as the value expected in the field and in the saved file.
    struct Key {
        const char* section;
        const char* key;
        const char* stored;
        const char* saved;  // "" where the saved value is one the file leaves out
        Field field;        // the field that shows it (empty: shown elsewhere)
    };
    // Takes a pointer to a member of the form. The parameter is `auto` because the fields differ
    // in widget type; each converts to the common base on return.
    auto f = [](auto member) { return Field([member](TMainForm& m) -> QAbstractSpinBox* { return m.*member; }); };
    auto interval = [](int c) { return Field([c](TMainForm& m) -> QAbstractSpinBox* { return m.ChannelInterval[c]; }); };
    auto requests = [](int c) { return Field([c](TMainForm& m) -> QAbstractSpinBox* { return m.ChannelRequests[c]; }); };
    // Nearest also means the nearest step, not just the range: 123 becomes 125 and 1525 becomes
    // 1500. KavoPortSpeed2 is the control, a value that stays as it is. The Obj_2 entries have no
    // field because the camera is the node selected when the fields are compared.
    const Key keys[] = {
        {"Kavo", "KavoPortSpeed2", "9600", "9600", {}},
        {"Kavo", "KavoPortInterval2", "6000", "5000", {}},
        {"Kavo", "KavoPortSpeed3", "1200", "", {}},
        {"Kavo", "KavoPortInterval4", "123", "125", {}},
        {"Kavo", "Ul", "-1", "0", f(&TMainForm::RxSpinEdit1)},
        {"Kavo", "Uh", "7.5", "5", f(&TMainForm::RxSpinEdit2)},
        {"Kavo", "BrisaDirectionInterval", "0", "1", f(&TMainForm::CSpinEdit18)},
        {"ULMEN", "UlmenM_Interval1", "99999", "10000", interval(0)},
        {"ULMEN", "UlmenM_MaxErrCnt1", "0", "1", requests(0)},
        {"ULMEN", "UlmenM_Interval2", "1525", "1500", interval(1)},
        {"ULMEN", "UlmenM_MaxErrCnt2", "11", "10", requests(1)},
        {"ULMEN", "UlmenM_Interval3", "10", "50", interval(2)},
        {"ULMEN", "UlmenM_MaxErrCnt3", "-3", "1", requests(2)},
        {"ULMEN", "UlmenM_Interval4", "-50", "50", interval(3)},
        {"ULMEN", "UlmenM_MaxErrCnt4", "99", "10", requests(3)},
        {"LOMARMTV", "Port", "33165", "9999", f(&TMainForm::CSpinEdit1)},
        {"LOMARMTV", "Port2", "-1", "0", f(&TMainForm::CSpinEdit3)},
        {"LOMARMTV", "KeepAliveInterval", "5", "20", f(&TMainForm::CSpinEdit9)},
        {"INTEGRATION", "Port", "10000", "9999", f(&TMainForm::CSpinEdit10)},
        {"INTEGRATION", "Port2", "12345", "9999", f(&TMainForm::CSpinEdit26)},
        {"INTEGRATION", "KeepAliveInterval", "31", "30", f(&TMainForm::CSpinEdit19)},
        {"MYSQL", "Port", "33165", "9999", f(&TMainForm::CSpinEdit11)},
        {"MYSQL", "AutoDbStartHour", "30", "23", f(&TMainForm::CSpinEdit24)},
        {"MYSQL", "AutoDbStartMinute", "60", "59", f(&TMainForm::CSpinEdit25)},
        {"ADAM4068", "Interval", "20", "50", f(&TMainForm::CSpinEdit6)},
        {"LOMARMULMEN", "Timeout", "1001", "1000", f(&TMainForm::RxSpinEdit3)},
        {"PINDAR", "Port", "99999", "9999", f(&TMainForm::CSpinEdit2)},
        {"Obj_1", "Num2", "20000", "10000", f(&TMainForm::WinLeft)},
        {"Obj_1", "Num3", "-20000", "-10000", f(&TMainForm::WinTop)},
        {"Obj_1", "X", "10001", "10000", f(&TMainForm::WinRight)},
        {"Obj_1", "Y", "-12345", "-10000", f(&TMainForm::WinBottom)},
        {"Obj_2", "lan", "200", "90", {}},
        {"Obj_2", "lon", "-181.5", "-180", {}},
    };
    // The sections in the order Save writes them; the objects are a DevLine camera and a line device.
    std::string bytes;
    // A section used in `keys` must also be listed here, or its lines never get into the file and
    // its checks fail. Count must match the number of Obj_ sections, and the names Cam and Fjorn
    // are expected again in the message below.
    for (const char* section : {"Kavo", "ULMEN", "LOMARMTV", "INTEGRATION", "MYSQL", "ADAM4068", "LOMARMULMEN",
                                "PINDAR", "TREE", "Obj_1", "Obj_2"}) {
        bytes += std::string("[") + section + "]\r\n";
        if (std::string(section) == "ULMEN") bytes += "Version=2\r\n";
        if (std::string(section) == "TREE") bytes += "Count=2\r\n";
        if (std::string(section) == "Obj_1") bytes += "Type=32\r\nNum1=1\r\nLevel=1\r\nName=Cam\r\n";
        if (std::string(section) == "Obj_2") bytes += "Type=9\r\nNum1=1\r\nNum3=1\r\nLevel=1\r\nName=Fjorn\r\n";
        for (const Key& k : keys)
            if (std::string(k.section) == section) bytes += std::string(k.key) + "=" + k.stored + "\r\n";
    }
    const std::string file = box_.home + "/kavox.ini";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // Open reads it. Binary mode keeps the line ends exactly as built.
    std::ofstream(file, std::ios::binary) << bytes;
    // Records the boxes instead of expecting scripted ones, so that their number and text can be
    // examined afterwards. It is declared before the form and therefore outlives it.
    ScriptedPrompt seen{ScriptedPrompt::OnUnexpected::Record};
    SetPrompt(&seen);
    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    form.chooseFile = [&](bool, const std::string&) { return file; };
    ASSERT_TRUE(form.FileOpenItemClick());
    // Has to be an ASSERT, as the next lines read element 0.
    ASSERT_EQ(seen.asked().size(), 1u) << "Open says it once";
    const std::string note = seen.asked()[0].text;
    EXPECT_EQ(seen.asked()[0].caption, "Предупреждение");

    // Node 0 is the root, so 1 is the first object, the camera. It must be selected before the
    // loop, because the window position fields are checked there against its record.
    TreeNode* camera = form.document().tree.nodes().at(1);
    form.selectNode(camera);
    for (const Key& k : keys) {
        SCOPED_TRACE(std::string(k.section) + " " + k.key + "=" + k.stored);
        // `rfind` with position 0 tests for a prefix. Objects are named by section and name, as in
        // "Obj_1 «Cam» Num2", where character 4 of the section is the digit that picks the name;
        // other keys read like "[Kavo] Ul".
        const std::string named = std::string(k.section).rfind("Obj_", 0) == 0
                                      ? std::string(k.section) + " «" + (k.section[4] == '1' ? "Cam" : "Fjorn") + "» " + k.key
                                      : std::string("[") + k.section + "] " + k.key;
        // The control value was not changed, so no line is looked for. For KavoPortSpeed3 `saved`
        // is empty, and the message must show the value itself: 1200 → 4800.
        if (std::string(k.key) != "KavoPortSpeed2") {
            EXPECT_NE(note.find(named + ": " + k.stored + " → " + (*k.saved ? k.saved : "4800")), std::string::npos)
                << note;
        }
        if (k.field) {
            QAbstractSpinBox* field = k.field(form);
            const QString shown = field->text().replace(QLatin1Char(','), QLatin1Char('.'));
            EXPECT_EQ(shown.toDouble(), std::stod(k.saved)) << shown.toStdString();
        }
    }
    // Nothing was edited since Open, so what Save writes comes from the values corrected on
    // opening. It goes to the same path, and the file is then loaded afresh.
    ASSERT_TRUE(form.FileSaveItemClick());
    IniFile ini;
    ASSERT_TRUE(ini.load(file));
    for (const Key& k : keys) {
        SCOPED_TRACE(std::string(k.section) + " " + k.key + "=" + k.stored);
        // KavoPortSpeed3 passes by being absent, since the default "" equals its `saved`.
        EXPECT_EQ(ini.readString(k.section, k.key, ""), k.saved);
    }
    // Still the one box from Open: saving the corrected values must not ask or warn again.
    EXPECT_EQ(seen.asked().size(), 1u);
}
