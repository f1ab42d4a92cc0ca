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

class WardsetupNumbers : public kavox::setup::testing::AnsweredPromptsWindowTest {};

struct Row {
    const char* typed;
    std::function<QAbstractSpinBox*(TMainForm&)> field;
    std::function<void(TMainForm&)> before;  // what the installer does first (may be empty)
    std::function<void(TMainForm&)> after;   // what makes the value reach the document (may be empty)
    const char* section;
    const char* key;
    const char* saved;  // "" for a key that is not written
};

void choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
}

}  // namespace

TEST_F(WardsetupNumbers, TypedTextAndTheKeySaved) {
    auto mysqlPort = [](TMainForm& f) -> QSpinBox* { return f.CSpinEdit11; };
    // The Kavo interval edits the line its port list shows: line 1, 100 ms before the typing.
    auto kavoInterval = [](TMainForm& f) -> QSpinBox* { return f.CSpinEdit5; };
    auto line1At100 = [](TMainForm& f) {
        choose(f.ComboBox4, 1);
        kavox::setup::testing::typeInto(f.CSpinEdit5, QStringLiteral("100"));
    };
    auto interval = [](int c) { return [c](TMainForm& f) -> QSpinBox* { return f.ChannelInterval[c]; }; };
    auto requests = [](int c) { return [c](TMainForm& f) -> QSpinBox* { return f.ChannelRequests[c]; }; };
    // Panel fields reach the file through an added DevLine camera (type position 28).
    auto camera = [](TMainForm& f) { choose(f.ComboBox16, 28); };
    auto addIt = [](TMainForm& f) { f.BitBtn1->click(); };
    auto cameraNumber = [](TMainForm& f) -> QSpinBox* { return f.CSpinEdit4; };
    auto winLeft = [](TMainForm& f) -> QSpinBox* { return f.WinLeft; };
    auto winBottom = [](TMainForm& f) -> QSpinBox* { return f.WinBottom; };
    // Latitude and longitude reach a line device's record through "Изменить" of its group.
    auto lineDevice = [](TMainForm& f) {
        choose(f.ComboBox16, 9);
        f.Edit1->setText(QStringLiteral("Fjorn"));
        f.BitBtn1->click();
        f.selectNode(f.document().tree.nodes().back());
    };
    auto change = [](TMainForm& f) { f.Button7->click(); };
    auto latitude = [](TMainForm& f) -> QAbstractSpinBox* { return f.RxSpinEdit6; };
    auto longitude = [](TMainForm& f) -> QAbstractSpinBox* { return f.RxSpinEdit7; };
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
        {"-37.617635", longitude, lineDevice, change, "Obj_1", "lon", "-37.617635"},
        {"37.6176351", longitude, lineDevice, change, "Obj_1", "lon", "0"},
    };
    const std::string file = box_.home + "/kavox.ini";
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.section) + " " + r.key + " typed " + r.typed);
        TMainForm form;
        ASSERT_TRUE(form.FormCreate());
        form.chooseFile = [&](bool, const std::string&) { return file; };
        if (r.before) r.before(form);
        kavox::setup::testing::typeInto(r.field(form), QString::fromUtf8(r.typed));
        if (r.after) r.after(form);
        ASSERT_TRUE(form.FileSaveItemClick());
        IniFile ini;
        ASSERT_TRUE(ini.load(file));
        EXPECT_EQ(ini.readString(r.section, r.key, ""), r.saved);
    }
}

TEST_F(WardsetupNumbers, AFileValueOutsideTheRangeIsKeptUntilANewOneIsTyped) {
    const std::string file = box_.home + "/kavox.ini";
    std::ofstream(file, std::ios::binary) << "[ULMEN]\r\nVersion=2\r\nUlmenM_Interval1=20000\r\n[MYSQL]\r\nPort=12345\r\n";
    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    form.chooseFile = [&](bool, const std::string&) { return file; };
    ASSERT_TRUE(form.FileOpenItemClick());
    EXPECT_TRUE(form.ChannelInterval[0]->signShown());
    EXPECT_TRUE(form.CSpinEdit11->signShown());
    EXPECT_TRUE(form.CSpinEdit11->signText().contains(QStringLiteral("12345")));
    ASSERT_TRUE(form.FileSaveItemClick());
    IniFile ini;
    ASSERT_TRUE(ini.load(file));
    EXPECT_EQ(ini.readString("ULMEN", "UlmenM_Interval1", ""), "20000");
    EXPECT_EQ(ini.readString("MYSQL", "Port", ""), "12345");
    kavox::setup::testing::typeInto(form.CSpinEdit11, QStringLiteral("3306"));
    EXPECT_FALSE(form.CSpinEdit11->signShown());
    ASSERT_TRUE(form.FileSaveItemClick());
    ASSERT_TRUE(ini.load(file));
    EXPECT_EQ(ini.readString("MYSQL", "Port", ""), "3306");
}
