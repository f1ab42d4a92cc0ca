// The diagnostics views in the main window, in the test process: a Kavo line of every family on
// devsim's pseudo-terminal, polled by the window's own timer. The view is opened by the menu
// command and moved by the selection in the tree (the window's click, ObjTreeClick); each
// family's face, captions, cell texts and colours and panel boxes are read from the widgets.
// Compiled once, linked twice: offscreen, and on a private X display where a screenshot of each
// family's view is kept in the build folder (screenshots/wardcore_diag_<family>.png); the
// executable's own small source says which (DiagOnScreen).
#include "common/admkey.h"
#include "common/cp1251.h"
#include "common/installkey.h"
#include "server/startup/serialports.h"
#include "server/ui/journalview.h"
#include "server/ui/mainform.h"
#include "tests/server/startup/mainformfixture.h"
#include "tests/support/textroom.h"
#include "tools/devsim/core/simulator.h"
#include "tools/devsim/kavo/kavoline.h"

#include "tests/plan/planscreen.h"
#include "tests/plan/xdisplay.h"
#include "tests/server/diag/diagscreen.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using kavox::server::TMainForm;
using kavox::testsupport::DiagOnScreen;
namespace kavo = kavox::devsim::kavo;

namespace {

constexpr int kLinePort = 3;

class MainFormDiag : public kavox::testsupport::MainFormFixture {
protected:
    static void SetUpTestSuite() {
        if (DiagOnScreen()) {
            display_ = new kavox::testsupport::XDisplay();
            if (!display_->name().empty()) {
                ::setenv("DISPLAY", display_->name().c_str(), 1);
                ::setenv("QT_QPA_PLATFORM", "xcb", 1);
            }
        }
        MainFormFixture::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        delete display_;
        display_ = nullptr;
    }
    void SetUp() override {
        MainFormFixture::SetUp();
        // The real clock: the devices on the pseudo-terminal answer in real time, and the busy
        // waits of the processing units' set-up and of the settings exchanges wait for them.
        kavox::SetClock(nullptr);
        sim_ = std::make_unique<kavox::devsim::Simulator>(home_);
        line_ = &sim_->addLine(kLinePort, std::make_unique<kavo::KavoLine>());
        device(5, {"kind mirta", "level 80", "alarm on"});
        device(10, {"kind mirtac", "setting 1 3a", "setting 2 03", "level 33"});
        device(6, {"kind gulen", "level 00 ff", "alarm on", "sync on"});
        device(8, {"kind pelta", "level 00 33 ff", "zone 2 off"});
        device(4, {"kind concentrator", "alarm 1"});
        device(9, {"kind hodan", "mode on"});
        // The Brisa/Tavel unit answers the settings read (2C) of its four elements.
        device(7, {"kind brisa", "reply 2C 34 04 00 64 00 C8 01 2C 18 03 E8 07 D0 C3 50 00 00 01 00 02 00 03 "
                                 "1C 00 00 00 00 FF FF"});
        // A Brisa-M/Tavel-M processing unit whose detection unit 3 of sections 1-2 has triggered.
        device(12, {"kind brisam", "unit 2 01",
                    "reply 2C 34 03 83 12 34 00 10 05 00 0A 01 64 07 40 FF FF 00 01 28 01 02 03 01 32"});
        device(101, {"kind pemo", "input 2 on", "output 3 on"});
        sim_->start();
        std::ofstream(home_ + "kavox.ini", std::ios::binary) << kavox::text::toCp1251(
            "[PARAMS]\r\nPlanType=2\r\n[Kavo]\r\nKavoPortSpeed3=9600\r\nKavoPortInterval3=40\r\n"
            "[TREE]\r\nCount=15\r\n"
            "[Obj_1]\r\nType=0\r\nLevel=1\r\nName=Периметр\r\n"
            "[Obj_2]\r\nType=1\r\nNum1=5\r\nNum3=3\r\nLevel=2\r\nName=Мирта ворот\r\n"
            "[Obj_3]\r\nType=111\r\nNum1=10\r\nNum3=3\r\nLevel=2\r\nName=Мирта-С склада\r\n"
            "[Obj_4]\r\nType=9\r\nNum1=6\r\nNum3=3\r\nLevel=2\r\nName=Гулен север\r\n"
            "[Obj_5]\r\nType=91\r\nNum1=8\r\nNum3=3\r\nLevel=2\r\nName=Пельта юг\r\n"
            "[Obj_6]\r\nType=2\r\nNum1=4\r\nNum2=1\r\nNum3=3\r\nLevel=2\r\nName=Концентратор СД1\r\n"
            "[Obj_7]\r\nType=2\r\nNum1=4\r\nNum2=2\r\nNum3=3\r\nLevel=2\r\nName=Концентратор СД2\r\n"
            "[Obj_8]\r\nType=21\r\nNum1=9\r\nNum2=1\r\nNum3=3\r\nLevel=2\r\nName=Ходан СД1\r\n"
            "[Obj_9]\r\nType=10\r\nNum1=7\r\nNum2=1\r\nNum3=3\r\nLevel=2\r\nName=Бриза ЧЭ1\r\n"
            "[Obj_10]\r\nType=11\r\nNum1=101\r\nNum2=1\r\nNum3=3\r\nLevel=2\r\nName=Пемо СД1\r\n"
            "[Obj_11]\r\nType=11\r\nNum1=101\r\nNum2=2\r\nNum3=3\r\nLevel=2\r\nName=Пемо СД2\r\n"
            "[Obj_12]\r\nType=26\r\nNum1=12\r\nNum3=3\r\nLevel=2\r\nName=БОД запад\r\n"
            "[Obj_13]\r\nType=27\r\nNum1=12\r\nNum2=100\r\nNum3=3\r\nLevel=3\r\nName=Участок 1\r\n"
            "[Obj_14]\r\nType=28\r\nNum1=12\r\nNum2=102\r\nNum3=3\r\nLevel=4\r\nName=ДД 3\r\n"
            // No device answers at address 13: its settings cannot be read.
            "[Obj_15]\r\nType=10\r\nNum1=13\r\nNum2=1\r\nNum3=3\r\nLevel=2\r\nName=Бриза без связи\r\n");
    }
    void TearDown() override {
        sim_.reset();
        MainFormFixture::TearDown();
    }
    void device(int addr, std::initializer_list<std::string> options) {
        kavo::DeviceScript s;
        for (const auto& o : options) EXPECT_FALSE(kavo::ApplyOption(o, s)) << o;
        line_->setDevice(static_cast<uint8_t>(addr), s);
    }

    // Objects appended to the fixture's configuration (each the body of an [Obj_N] section), the
    // tree's Count raised to match.
    void appendObjects(std::initializer_list<std::string> objects) {
        std::ifstream in(home_ + "kavox.ini", std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        std::string ini = kavox::text::toUtf8(bytes.str());
        const std::string countKey = "[TREE]\r\nCount=";
        const auto at = ini.find(countKey);
        ASSERT_NE(at, std::string::npos);
        const auto digits = at + countKey.size();
        const auto digitsEnd = ini.find("\r\n", digits);
        int count = std::stoi(ini.substr(digits, digitsEnd - digits));
        for (const auto& e : objects) ini += "[Obj_" + std::to_string(++count) + "]\r\n" + e;
        ini.replace(digits, digitsEnd - digits, std::to_string(count));
        std::ofstream(home_ + "kavox.ini", std::ios::binary | std::ios::trunc) << kavox::text::toCp1251(ini);
    }

    // Selects the object in the tree as a click does (ObjTreeClick moves an open view); opens the
    // view with the menu command when it is closed. The node's index.
    int select(TMainForm& form, int type, int num1, int num2, int num3) {
        EXPECT_TRUE(form.SelectObject(type, num1, num2, num3));
        const int node = form.findChild<QTreeWidget*>("ObjTree")->currentItem()->data(0, Qt::UserRole).toInt();
        if (!gridBox(form)->isVisible() && !scrollBox(form)->isVisible())
            form.findChild<QAction*>("DiagItem")->trigger();
        return node;
    }
    static bool waitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 500 && !done(); ++i) QTest::qWait(20);
        return done();
    }
    static QGroupBox* gridBox(TMainForm& f) { return f.findChild<QGroupBox*>("GroupBox10"); }
    static QScrollArea* scrollBox(TMainForm& f) { return f.findChild<QScrollArea*>("ScrollBox1"); }
    static QTableWidget* grid(TMainForm& f) { return f.findChild<QTableWidget*>("AdvStringGrid1"); }
    static QString cell(TMainForm& f, int col, int row) {
        const QTableWidgetItem* it = grid(f)->item(row, col);
        return it ? it->text() : QString();
    }
    static QColor cellColour(TMainForm& f, int col, int row) { return grid(f)->item(row, col)->background().color(); }
    static QString box(TMainForm& f, int n) {
        auto* l = f.findChild<QLabel*>(QStringLiteral("StaticText%1").arg(n));
        return l ? l->text() : QString();
    }
    static int picture(TMainForm& f, int n) {
        auto* l = f.findChild<QLabel*>(QStringLiteral("Image%1").arg(n));
        return l ? l->property("picture").toInt() : -1;
    }
    static QString panelCaption(TMainForm& f) { return f.findChild<QGroupBox*>("GroupBox4")->title(); }

    // The administrator key on a removable drive (a folder listed as one), the form looking there.
    void insertAdminKey(TMainForm& form) {
        const std::string sys = home_ + "sys/", drive = home_ + "drive/";
        std::filesystem::create_directories(sys + "sdb");
        std::filesystem::create_directories(drive);
        std::ofstream(sys + "sdb/removable") << "1\n";
        std::ofstream(sys + "mounts") << "/dev/sdb1 " << drive << " vfat rw 0 0\n";
        std::string secret;
        ASSERT_TRUE(kavox::EnsureSecret(home_, secret));
        const kavox::TAdmAudit key = kavox::MakeAdmAudit(46000.25, secret);
        std::ofstream(drive + kavox::kAdmAuditFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(&key), sizeof key);
        form.setKeyGate({{sys + "mounts", sys}, home_});
    }

    // On the X display: the window's view as a screenshot in the build folder.
    void shoot(TMainForm& form, const std::string& family) {
        if (!DiagOnScreen()) return;
        ASSERT_FALSE(display_->name().empty()) << "no Xvfb";
        QTest::qWait(400);
        const QImage shot = display_->grab();
        ASSERT_FALSE(shot.isNull());
        kavox::testsupport::keepScreenshot(shot, KAVOX_TEST_ARTIFACT_DIR, "wardcore_diag_" + family + ".png");
        // The view is on the screen: the grid's or the panel's top-left pixel lies inside the shot.
        QWidget* face = gridBox(form)->isVisible() ? static_cast<QWidget*>(gridBox(form)) : scrollBox(form);
        const QPoint at = face->mapToGlobal(QPoint(0, 0));
        EXPECT_TRUE(shot.rect().contains(at)) << at.x() << "," << at.y();
    }

    std::unique_ptr<kavox::devsim::Simulator> sim_;
    kavo::KavoLine* line_ = nullptr;
    static inline kavox::testsupport::XDisplay* display_ = nullptr;
};

const QColor kRed(255, 0, 0), kGreen(0, 128, 0), kGrey(128, 128, 128);

TEST_F(MainFormDiag, EveryFamilyItsFaceValuesAndColoursAfterThePoll) {
    TMainForm form;
    ASSERT_TRUE(form.startup().Running);
    form.move(0, 0);
    form.resize(1024, 768);
    form.show();
    ASSERT_NE(gridBox(form), nullptr);
    EXPECT_FALSE(gridBox(form)->isVisible());
    EXPECT_FALSE(scrollBox(form)->isVisible());

    // Kavo-Mirta: the grid with its level and alarm.
    select(form, 1, 5, 0, 3);
    ASSERT_TRUE(gridBox(form)->isVisible());
    EXPECT_EQ(gridBox(form)->title(), "Диагностика: Kavo-Mirta(Soren),Vilna");
    EXPECT_EQ(grid(form)->rowCount(), 7);
    EXPECT_EQ(cell(form, 0, 0), "Параметр");
    EXPECT_EQ(cell(form, 0, 6), "Уровень");
    ASSERT_TRUE(waitFor([&] { return cell(form, 1, 6) == "2.49"; })) << cell(form, 1, 6).toStdString();
    ASSERT_TRUE(waitFor([&] { return cell(form, 1, 2) == "Да [1]"; }));
    EXPECT_EQ(cellColour(form, 1, 2), kRed);
    EXPECT_EQ(cell(form, 1, 1), "Вкл [1]");
    EXPECT_EQ(cellColour(form, 1, 1), form.palette().color(QPalette::Button));
    EXPECT_EQ(cellColour(form, 0, 2), form.palette().color(QPalette::Button));
    EXPECT_EQ(grid(form)->item(1, 1)->textAlignment(), Qt::AlignCenter);
    EXPECT_EQ(grid(form)->columnWidth(1), 100);
    shoot(form, "mirta");

    // Kavo-Mirta-C.
    select(form, 111, 10, 0, 3);
    EXPECT_EQ(gridBox(form)->title(), "Диагностика: Kavo-Mirta-С");
    ASSERT_TRUE(waitFor([&] { return cell(form, 1, 8) == ".6"; }));
    EXPECT_EQ(cell(form, 1, 9), "Такт 4");
    EXPECT_EQ(cell(form, 1, 10), "2-й ярус (2Яр)");
    EXPECT_EQ(cell(form, 1, 7), "4.00");
    EXPECT_EQ(cellColour(form, 1, 2), kGreen);  // "Нет [0]"
    shoot(form, "mirtac");

    // Brisa/Tavel: selected with the grid open, its settings are read at once; filter 1 of
    // element 1 is on, so that cable state reads "Норма".
    select(form, 10, 7, 1, 3);
    EXPECT_EQ(gridBox(form)->title(), "Диагностика: Brisa/Tavel");
    EXPECT_EQ(cell(form, 0, 7), "ЧЭ1");
    ASSERT_TRUE(waitFor([&] { return cell(form, 3, 8) == "17220"; })) << cell(form, 3, 8).toStdString();
    ASSERT_TRUE(waitFor([&] { return cell(form, 1, 7) == "Норма"; })) << cell(form, 1, 7).toStdString();
    EXPECT_EQ(cellColour(form, 1, 7), kGreen);
    EXPECT_EQ(cell(form, 3, 12), "17734");
    EXPECT_EQ(cell(form, 1, 8), "Да [1]");  // trigger byte 0x4B
    // Element 1's thresholds as read.
    ASSERT_TRUE(waitFor([&] { return cell(form, 5, 8) == "100"; })) << cell(form, 5, 8).toStdString();
    EXPECT_EQ(cell(form, 5, 10), "300");
    EXPECT_EQ(cell(form, 5, 12), "1000");
    shoot(form, "brisa");

    // Opened by the menu command on the selected unit: the same grid, its settings read once.
    form.findChild<QAction*>("DiagItem")->trigger();
    ASSERT_FALSE(gridBox(form)->isVisible());
    line_->clearRequests();
    form.findChild<QAction*>("DiagItem")->trigger();
    ASSERT_TRUE(gridBox(form)->isVisible());
    EXPECT_EQ(gridBox(form)->title(), "Диагностика: Brisa/Tavel");
    EXPECT_EQ(cell(form, 0, 7), "ЧЭ1");
    ASSERT_TRUE(waitFor([&] { return cell(form, 5, 8) == "100"; })) << cell(form, 5, 8).toStdString();
    EXPECT_EQ(cell(form, 5, 10), "300");
    EXPECT_EQ(cell(form, 5, 12), "1000");
    ASSERT_TRUE(waitFor([&] { return cell(form, 1, 7) == "Норма"; })) << cell(form, 1, 7).toStdString();
    int settingsReads = 0;
    for (const auto& r : line_->requests())
        if (r.addr == 7 && r.command == 0x2C) ++settingsReads;
    EXPECT_EQ(settingsReads, 1);
    shoot(form, "brisa_opened");

    // Pemo-IP: "?" at once, then the block's reply; the selection of another input keeps the grid.
    select(form, 11, 101, 1, 3);
    EXPECT_EQ(gridBox(form)->title(), "Диагностика: Pemo-IP");
    EXPECT_EQ(grid(form)->columnCount(), 3);
    ASSERT_TRUE(waitFor([&] { return cell(form, 1, 2) == "Тревога"; }));
    EXPECT_EQ(cellColour(form, 1, 2), kRed);
    EXPECT_EQ(cell(form, 1, 13), "Вкл");
    EXPECT_EQ(cell(form, 1, 14), "Выкл");
    EXPECT_EQ(cellColour(form, 1, 14), kGreen);
    EXPECT_EQ(cell(form, 2, 1), "Нет");
    shoot(form, "pemo");

    // Gulen: the grid gives way to the panel.
    select(form, 9, 6, 0, 3);
    ASSERT_TRUE(scrollBox(form)->isVisible());
    EXPECT_FALSE(gridBox(form)->isVisible());
    EXPECT_EQ(panelCaption(form), "Диагностика-Gulen");
    ASSERT_TRUE(waitFor([&] { return box(form, 5) == "ЕСТЬ"; }));
    EXPECT_EQ(picture(form, 4), kavox::diag::kPicAlarm);
    EXPECT_EQ(box(form, 53), "5.00");
    EXPECT_EQ(box(form, 54), "0.00");
    EXPECT_EQ(box(form, 52), "ЕСТЬ");
    EXPECT_EQ(box(form, 51), "ВЫКЛ");
    EXPECT_EQ(picture(form, 51), kavox::diag::kPicOff);
    EXPECT_FALSE(form.findChild<QLabel*>("StaticText69")->isVisible());
    shoot(form, "gulen");

    // Pelta.
    select(form, 91, 8, 0, 3);
    EXPECT_EQ(panelCaption(form), "Диагностика-Pelta");
    ASSERT_TRUE(waitFor([&] { return box(form, 70) == "ВЫКЛ"; }));
    EXPECT_EQ(box(form, 69), "ВКЛ");
    EXPECT_EQ(box(form, 52), "5.00");
    EXPECT_EQ(box(form, 53), "4.00");
    shoot(form, "pelta");

    // Concentrator: input 1 alarms; its outputs present (bits clear).
    select(form, 2, 4, 2, 3);
    EXPECT_EQ(panelCaption(form), "Диагностика-Концентратор");
    ASSERT_TRUE(waitFor([&] { return box(form, 59) == "ЕСТЬ"; }));
    EXPECT_EQ(picture(form, 59), kavox::diag::kPicActive);
    EXPECT_EQ(box(form, 60), "НЕТ");
    EXPECT_EQ(box(form, 69), "ЕСТЬ");
    shoot(form, "concentrator");

    // Hodan unit: direction finding on.
    select(form, 21, 9, 1, 3);
    EXPECT_EQ(panelCaption(form), "Диагностика-Hodan БО");
    ASSERT_TRUE(waitFor([&] { return box(form, 2) == "ВКЛ"; }));
    EXPECT_EQ(box(form, 11), "Тревога \"0\"");
    EXPECT_TRUE(form.findChild<QLabel*>("Label34")->isVisible());
    shoot(form, "hodan");

    // The menu command closes the view; a group node opens nothing.
    form.findChild<QAction*>("DiagItem")->trigger();
    EXPECT_FALSE(scrollBox(form)->isVisible());
    EXPECT_FALSE(gridBox(form)->isVisible());
    form.SelectObject(0, 0, 0, 0);
    form.findChild<QAction*>("DiagItem")->trigger();
    EXPECT_FALSE(scrollBox(form)->isVisible());
    EXPECT_FALSE(gridBox(form)->isVisible());
    form.hide();
}

TEST_F(MainFormDiag, ProcessingUnitGridsAndTheSettingsPanelBehindTheKey) {
    TMainForm form;
    ASSERT_TRUE(form.startup().Running);
    insertAdminKey(form);
    form.move(0, 0);
    form.resize(1280, 900);
    form.show();

    // The unit: its own rows and the matrix of its detection units.
    select(form, 26, 12, 0, 3);
    ASSERT_TRUE(gridBox(form)->isVisible());
    EXPECT_EQ(gridBox(form)->title(), "Диагностика: Brisa-М/Tavel-М");
    EXPECT_EQ(grid(form)->columnCount(), 29);
    EXPECT_EQ(grid(form)->rowCount(), 22);
    EXPECT_EQ(gridBox(form)->height(), 487);
    EXPECT_EQ(grid(form)->columnWidth(3), 25);
    EXPECT_EQ(cell(form, 5, 2), "03 ");
    ASSERT_TRUE(waitFor([&] { return cell(form, 1, 1) == "<1>"; }));
    ASSERT_TRUE(waitFor([&] { return cell(form, 5, 3) == "[1]"; })) << cell(form, 5, 3).toStdString();
    EXPECT_EQ(cellColour(form, 5, 3), kRed);
    EXPECT_EQ(cell(form, 5, 4), "[0]");
    EXPECT_EQ(cellColour(form, 5, 4), kGreen);
    EXPECT_EQ(cell(form, 3, 3), "");  // detection unit 1 is not configured
    shoot(form, "bod");

    // Its section shows the whole unit; its detection unit the record the poll asks for.
    select(form, 27, 12, 100, 3);
    EXPECT_EQ(grid(form)->columnCount(), 29);
    select(form, 28, 12, 102, 3);
    EXPECT_EQ(gridBox(form)->title(), "Диагностика");  // the selection's base layout; the record keeps it
    EXPECT_EQ(grid(form)->columnCount(), 4);
    EXPECT_EQ(cell(form, 2, 12), "Уровень сигнала ЧЭ1");
    ASSERT_TRUE(waitFor([&] { return cell(form, 3, 12) == "4113"; })) << cell(form, 3, 12).toStdString();
    EXPECT_EQ(cell(form, 3, 13), "4627");
    EXPECT_EQ(cell(form, 3, 3), "Да {1}");
    EXPECT_EQ(cell(form, 3, 8), "Да (1)");
    EXPECT_EQ(cell(form, 3, 2), "Нет [0]");
    shoot(form, "bod_unit");

    // "Настройка" on a Kavo-Mirta: the key is asked for, found, and the family's panel shown.
    form.SelectObject(1, 5, 0, 3);
    prompt_.expect("Вставьте ключ администратора и нажмите OK.", kavox::PromptButton::Ok, "Предупреждение");
    form.findChild<QAction*>("SetupItem")->trigger();
    auto* panel = form.findChild<QScrollArea*>("ScrollBox2");
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(form.findChild<QGroupBox*>("GroupBox2")->title(), "Настройка-Kavo-Mirta");
    auto* thresholds = form.findChild<QComboBox*>("ComboBox1");
    EXPECT_EQ(thresholds->count(), 17);
    EXPECT_TRUE(form.findChild<QComboBox*>("ComboBox5")->isVisible());
    EXPECT_FALSE(form.findChild<QComboBox*>("ComboBox6")->isVisible());
    // "Прочитать": the sensor's settings byte as the poll keeps it (threshold code 5 of the model).
    QTest::mouseClick(form.findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
    EXPECT_EQ(thresholds->currentIndex(), 11);
    EXPECT_EQ(thresholds->currentText(), "5");
    // The operator's choice goes to the model; "Записать" sends it and the sensor acknowledges.
    thresholds->setCurrentIndex(16);
    form.findChild<QComboBox*>("ComboBox2")->setCurrentIndex(1);
    form.findChild<QComboBox*>("ComboBox5")->setCurrentIndex(1);
    prompt_.expect("Параметры датчика записаны успешно!", kavox::PromptButton::Ok, "Инфо");
    QTest::mouseClick(form.findChild<QPushButton*>("BitBtn2"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        for (const auto& r : line_->requests())
            if (r.addr == 5 && r.command == 0x20) return r.data == std::vector<uint8_t>{0x00};
        return false;
    }));
    shoot(form, "settings_mirta");

    // A detection unit with the panel open: its panel laid out and its settings asked for.
    select(form, 28, 12, 102, 3);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(form.findChild<QLabel*>("Label119")->text(), "Ослабление ЧЭ2");
    EXPECT_EQ(form.findChild<QSpinBox*>("CSpinEdit4")->value(), 0x1234);
    EXPECT_EQ(form.findChild<QComboBox*>("ComboBox31")->currentText(), "4");
    shoot(form, "settings_unit");
    // Closing needs no key.
    form.findChild<QAction*>("SetupItem")->trigger();
    EXPECT_FALSE(panel->isVisible());
    form.hide();
}

// The key that closes a box reaches the tree with its release only: that release does not select
// again, or a Brisa/Tavel element whose settings cannot be read would show its box anew at every
// Enter. A key the tree itself took still selects again, the read included.
TEST_F(MainFormDiag, TheKeyThatClosedABoxDoesNotSelectAgain) {
    TMainForm form;
    ASSERT_TRUE(form.startup().Running);
    form.show();
    const std::string noLink = "Нельзя выполнить операцию. Отсутствует связь с датчиком!";
    prompt_.expect(noLink, kavox::PromptButton::Ok, "Ошибка");
    select(form, 10, 13, 1, 3);
    ASSERT_TRUE(gridBox(form)->isVisible());
    ASSERT_EQ(prompt_.pending(), 0u);
    auto* tree = form.findChild<QTreeWidget*>("ObjTree");
    tree->setFocus();

    // Enter was pressed in the box, which closed; the release comes to the tree.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Space}) {
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(tree, &release);
    }
    EXPECT_TRUE(prompt_.failures().empty()) << "the selection ran again";

    // A key pressed and released in the tree selects again and reads again.
    prompt_.expect(noLink, kavox::PromptButton::Ok, "Ошибка");
    QTest::keyClick(tree, Qt::Key_Control);
    EXPECT_EQ(prompt_.pending(), 0u);
    form.hide();
}

// A detection unit whose settings cannot be read (its processing unit did not answer its set-up at
// start): the error comes over the panel already laid out for the unit (its caption and its own
// lists), not over the panel of the object selected before.
TEST_F(MainFormDiag, ADetectionUnitsReadErrorComesOverItsOwnPanel) {
    // A Brisa-M processing unit at an address where no device answers.
    appendObjects({
        "Type=26\r\nNum1=13\r\nNum3=3\r\nLevel=2\r\nName=БОД без связи\r\n",
        "Type=27\r\nNum1=13\r\nNum2=100\r\nNum3=3\r\nLevel=3\r\nName=Участок Н1\r\n",
        "Type=28\r\nNum1=13\r\nNum2=101\r\nNum3=3\r\nLevel=4\r\nName=ДД Н2\r\n",
    });
    prompt_.expect("Нет связи с БОД Brisa-М/Tavel-М по порту COM3!", kavox::PromptButton::Ok, "Ошибка");
    TMainForm form;
    ASSERT_TRUE(form.startup().Running);
    insertAdminKey(form);
    form.show();
    ASSERT_TRUE(form.SelectObject(1, 5, 0, 3));
    prompt_.expect("Вставьте ключ администратора и нажмите OK.", kavox::PromptButton::Ok, "Предупреждение");
    form.findChild<QAction*>("SetupItem")->trigger();
    auto* group = form.findChild<QGroupBox*>("GroupBox2");
    ASSERT_EQ(group->title(), "Настройка-Kavo-Mirta");

    // What the panel shows while the error box is up.
    struct Watching : kavox::Prompt {
        kavox::Prompt& next;
        QGroupBox* group;
        QString title;
        bool unitListShown = false;
        Watching(kavox::Prompt& n, QGroupBox* g) : next(n), group(g) {}
        kavox::PromptButton ask(const kavox::PromptRequest& r) override {
            title = group->title();
            const auto* unitList = group->findChild<QComboBox*>("ComboBox31");
            unitListShown = unitList != nullptr && unitList->isVisibleTo(group);
            return next.ask(r);
        }
    } watching(prompt_, group);
    const std::string noLink = "Нельзя выполнить операцию. Отсутствует связь с датчиком!";
    auto selectUnitWatching = [&](const std::function<void()>& how) {
        watching.title.clear();
        kavox::SetPrompt(&watching);
        prompt_.expect(noLink, kavox::PromptButton::Ok, "Ошибка");
        how();
        kavox::SetPrompt(&prompt_);
        EXPECT_EQ(prompt_.pending(), 0u);
        EXPECT_NE(watching.title.toStdString(), "Настройка-Kavo-Mirta");
        EXPECT_EQ(watching.title, group->title());
        EXPECT_TRUE(watching.unitListShown);
    };
    // Selected while the panel is open.
    selectUnitWatching([&] { ASSERT_TRUE(form.SelectObject(28, 13, 101, 3)); });
    // Opened on the Kavo-Mirta, closed, and opened again on the unit.
    form.findChild<QAction*>("SetupItem")->trigger();
    ASSERT_FALSE(form.findChild<QScrollArea*>("ScrollBox2")->isVisible());
    ASSERT_TRUE(form.SelectObject(1, 5, 0, 3));
    prompt_.expect("Вставьте ключ администратора и нажмите OK.", kavox::PromptButton::Ok, "Предупреждение");
    form.findChild<QAction*>("SetupItem")->trigger();
    ASSERT_EQ(group->title(), "Настройка-Kavo-Mirta");
    form.findChild<QAction*>("SetupItem")->trigger();
    ASSERT_TRUE(form.SelectObject(28, 13, 101, 3));
    prompt_.expect("Вставьте ключ администратора и нажмите OK.", kavox::PromptButton::Ok, "Предупреждение");
    selectUnitWatching([&] { form.findChild<QAction*>("SetupItem")->trigger(); });
    form.hide();
}

// Every text of the window is whole at its default size: the main window as it opens with the
// journal's longest event texts, each diagnostics view (captions, column titles and cells) once
// the poll has filled it, and the sensor settings panel of every family (captions and every entry
// of its lists).
TEST_F(MainFormDiag, EveryViewAndSettingsPanelShowsItsTextsWhole) {
    // The settings families without a device of the line, and those whose selection reads the
    // device's settings: on line 4, which has no port (never polled, nothing read).
    appendObjects({
        "Type=1\r\nAdamOff=1\r\nNum1=1\r\nNum3=4\r\nLevel=2\r\nName=Мирта-24\r\n",
        "Type=1\r\nAdamOff=2\r\nNum1=2\r\nNum3=4\r\nLevel=2\r\nName=Мирта Б\r\n",
        "Type=1\r\nAdamOff=3\r\nNum1=3\r\nNum3=4\r\nLevel=2\r\nName=Сорен\r\n",
        "Type=1\r\nAdamOff=4\r\nNum1=4\r\nNum3=4\r\nLevel=2\r\nName=Ходан\r\n",
        "Type=1\r\nAdamOff=5\r\nNum1=5\r\nNum3=4\r\nLevel=2\r\nName=Вильна\r\n",
        "Type=8\r\nNum1=6\r\nNum3=4\r\nLevel=2\r\nName=Фьорн\r\n",
        "Type=29\r\nNum1=20\r\nNum3=4\r\nLevel=2\r\nName=БОД Омбра\r\n",
        "Type=30\r\nNum1=20\r\nNum2=100\r\nNum3=4\r\nLevel=3\r\nName=Участок О1\r\n",
        "Type=31\r\nNum1=20\r\nNum2=101\r\nNum3=4\r\nLevel=4\r\nName=ДД О2\r\n",
        "Type=10\r\nNum1=30\r\nNum2=1\r\nNum3=4\r\nLevel=2\r\nName=Бриза Б\r\n",
        "Type=26\r\nNum1=21\r\nNum3=4\r\nLevel=2\r\nName=БОД Б\r\n",
        "Type=27\r\nNum1=21\r\nNum2=100\r\nNum3=4\r\nLevel=3\r\nName=Участок Б1\r\n",
        "Type=28\r\nNum1=21\r\nNum2=102\r\nNum3=4\r\nLevel=4\r\nName=ДД Б3\r\n",
    });

    prompt_.expect(kavox::startup::KavoPortErrorText(4), kavox::PromptButton::Ignore, "Предупреждение");
    TMainForm form;
    ASSERT_TRUE(form.startup().Running);
    insertAdminKey(form);
    form.show();
    // Journal rows with the longest event texts: the event column shows them whole.
    const struct {
        int code, devType;
    } longEvents[] = {{23, 9}, {24, 9}, {142, 1}, {138, 1}, {22, 28}};
    for (const auto& e : longEvents) {
        kavox::journal::EventArgs a;
        a.code = e.code;
        a.devType = e.devType;
        a.num1 = 6;
        a.num3 = 3;
        a.name = "Гулен север";
        form.journal().Recorder->AddEvent(a);
    }
    auto* journal = form.findChild<QTableView*>("DBGrid1");
    ASSERT_TRUE(waitFor([&] {
        for (int r = 0; r < journal->model()->rowCount(); ++r)
            if (journal->model()->index(r, kavox::server::kColType2Str).data().toString() == "Синхронизация восстановлена")
                return true;
        return false;
    }));

    // A view's name as a screenshot's file name.
    auto fileName = [](std::string name) {
        for (char& c : name)
            if (c == '/' || c == ' ' || c == '(' || c == ')') c = '_';
        return name;
    };
    std::string cut;
    auto check = [&](const std::string& view) {
        const auto found = kavox::testsupport::FindCutTexts(&form, kavox::testsupport::TextKinds::CaptionsAndItems);
        if (!found.empty()) cut += "-- " + view + "\n" + kavox::testsupport::DescribeCutTexts(found);
    };
    check("main window");

    // Each diagnostics view. The panels and grids wait for the values their device reports (best
    // effort: the captions are checked either way); the grids' cells are checked as well.
    struct View {
        const char* name;
        int type, num1, num2, num3;
        std::function<bool()> filled;
    };
    const View views[] = {
        {"Kavo-Mirta", 1, 5, 0, 3, nullptr},
        {"Kavo-Mirta-C", 111, 10, 0, 3, [&] { return !cell(form, 1, 10).isEmpty(); }},  // "Режим обработки"
        {"Brisa/Tavel", 10, 30, 1, 4, nullptr},
        {"Pemo-IP", 11, 101, 1, 3, nullptr},
        {"Gulen", 9, 6, 0, 3, [&] { return box(form, 5) == "ЕСТЬ"; }},
        {"Pelta", 91, 8, 0, 3, [&] { return box(form, 70) == "ВЫКЛ"; }},
        {"concentrator", 2, 4, 2, 3, [&] { return box(form, 59) == "ЕСТЬ"; }},
        {"Hodan", 21, 9, 1, 3, [&] { return box(form, 2) == "ВКЛ"; }},
        {"processing unit", 26, 12, 0, 3, nullptr},
        {"section", 27, 12, 100, 3, nullptr},
        {"detection unit", 28, 12, 102, 3, nullptr},
        {"Ombra unit", 29, 20, 0, 4, nullptr},
    };
    for (const View& v : views) {
        select(form, v.type, v.num1, v.num2, v.num3);
        if (v.filled) waitFor(v.filled);
        check(std::string("diagnostics of ") + v.name);
        shoot(form, fileName(std::string("whole_diag_") + v.name));
    }
    form.findChild<QAction*>("DiagItem")->trigger();  // closed

    // The settings panel of each family, opened once behind the key and then following the selection.
    form.SelectObject(1, 5, 0, 3);
    prompt_.expect("Вставьте ключ администратора и нажмите OK.", kavox::PromptButton::Ok, "Предупреждение");
    form.findChild<QAction*>("SetupItem")->trigger();
    ASSERT_TRUE(form.findChild<QScrollArea*>("ScrollBox2")->isVisible());
    struct Panel {
        const char* name;
        int type, num1, num2, num3;
    };
    const Panel panels[] = {
        {"Kavo-Mirta", 1, 5, 0, 3},     {"Kavo-Mirta24", 1, 1, 0, 4},  {"Kavo-Mirta(Б)", 1, 2, 0, 4},
        {"Kavo-Soren", 1, 3, 0, 4},     {"Hodan", 1, 4, 0, 4},         {"Vilna-1л", 1, 5, 0, 4},
        {"Kavo-Mirta-C", 111, 10, 0, 3}, {"Fjorn", 8, 6, 0, 4},        {"Gulen", 9, 6, 0, 3},
        {"Pelta", 91, 8, 0, 3},         {"Brisa/Tavel", 10, 30, 1, 4}, {"Brisa-M unit", 28, 21, 102, 4},
        {"Ombra unit", 31, 20, 101, 4},
    };
    for (const Panel& p : panels) {
        ASSERT_TRUE(form.SelectObject(p.type, p.num1, p.num2, p.num3)) << p.name;
        form.ShowDiagnosticsFor(form.findChild<QTreeWidget*>("ObjTree")->currentItem()->data(0, Qt::UserRole).toInt());
        EXPECT_TRUE(form.findChild<QScrollArea*>("ScrollBox2")->isVisible()) << p.name;
        check(std::string("settings of ") + p.name);
        shoot(form, fileName(std::string("whole_settings_") + p.name));
    }
    EXPECT_TRUE(cut.empty()) << cut;
    form.hide();
}

}  // namespace
