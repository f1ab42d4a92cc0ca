// The configurator's window in this process (offscreen): start-up and close, a small complex
// built through the window's own handlers and saved, then loaded by the built wardcore, which
// answers InitialStatus with those objects (and, while it runs, makes wardsetup refuse); the
// refusals of a second configurator and of a running client console.
#include "common/areas/areas.h"
#include "common/inifile.h"
#include "common/instancenames.h"
#include "common/myapi.h"
#include "common/processlauncher.h"
#include "common/prompt.h"
#include "setup/ui/mainform.h"
#include "setup/ui/operatordlg.h"
#include "tests/server/status/statusfixture.h"
#include "tests/setup/setupwindowfixture.h"
#include "tests/support/programsandbox.h"
#include "tests/support/testfakes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace kavox;
using kavox::setup::TMainForm;
using kavox::setup::TreeNode;
using kavox::testsupport::ProgramSandbox;

namespace {

// A list choice as the user makes it: the position, then the list's activation handler.
void choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
}

std::string lastPromptLine(const ProgramSandbox& box) {
    const auto lines = box.logLines();
    return lines.empty() ? std::string() : lines.back();
}

class WardsetupWindow : public kavox::setup::testing::SetupWindowTest {
protected:
    void SetUp() override {
        SetupWindowTest::SetUp();
        SetProcessLauncher(&launcher_);
    }
    void TearDown() override {
        SetupWindowTest::TearDown();
        SetProcessLauncher(nullptr);
    }

    // Adds an object through the panel: type position, name, list positions, then "Добавить".
    TreeNode* add(TMainForm& form, int position, const QString& name, int first = 0, int second = 0, int third = 0) {
        choose(form.ComboBox16, position);
        form.Edit1->setText(name);
        if (form.ComboBox1->count()) choose(form.ComboBox1, first);
        if (form.ComboBox2->count()) choose(form.ComboBox2, second);
        if (form.ComboBox3->count()) choose(form.ComboBox3, third);
        const int before = form.document().tree.count();
        form.BitBtn1->click();
        if (form.document().tree.count() != before + 1) return nullptr;
        return form.document().tree.nodes().back();
    }

    RecordingProcessLauncher launcher_;
};

}  // namespace

TEST_F(WardsetupWindow, StartsWithANewConfigurationAndLeavesEditModeOff) {
    {
        TMainForm form;
        ASSERT_TRUE(form.FormCreate());
        form.show();
        QApplication::processEvents();
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Настройка комплекса - r.12.11.2019"));
        EXPECT_EQ(form.ObjTree->topLevelItemCount(), 1);
        EXPECT_EQ(form.ObjTree->topLevelItem(0)->text(0), QStringLiteral("Система"));
        EXPECT_EQ(form.StaticText1->text(), QStringLiteral("Группа: \"Система\""));
        ASSERT_NE(form.cfgMap(), nullptr);
        EXPECT_EQ(form.cfgMap()->Mode, 0) << "New sets the plan mode to \"Не использовать\"";
        EXPECT_EQ(form.cfgMap()->ReloadCounter, 1);
        EXPECT_EQ(areas::readText(form.cfgMap()->IconName), "img_0_0_0_0");
        EXPECT_EQ(form.ComboBox16->count(), 30);
        EXPECT_TRUE(form.CfgTimer->isActive());
        EXPECT_EQ(form.Edit13->echoMode(), QLineEdit::Password);
        // "План" starts wardmap from the program's folder and sets edit mode.
        choose(form.ComboBox29, 0);
        EXPECT_EQ(form.cfgMap()->Mode, 1);
        ASSERT_EQ(launcher_.starts.size(), 1u);
        EXPECT_EQ(fs::path(launcher_.starts[0].program).filename(), "wardmap");
        choose(form.ComboBox29, 2);
        EXPECT_EQ(form.cfgMap()->Mode, 0);
        choose(form.ComboBox29, 0);
        form.close();
    }
    // After the close the edit-mode byte is 0.
    SharedArea cfg;
    ASSERT_TRUE(cfg.open(areas::kCfgAreaName, areas::kMailboxAreaBytes));
    EXPECT_EQ(static_cast<const areas::TOutObj*>(cfg.data())->Mode, 0);
    EXPECT_TRUE(prompt_.failures().empty());
}

TEST_F(WardsetupWindow, AComplexBuiltInTheWindowIsLoadedByWardcoreWhichAnswersInitialStatus) {
    const int port = testsupport::freeLowPort();
    ASSERT_GT(port, 0);
    {
        TMainForm form;
        ASSERT_TRUE(form.FormCreate());
        form.show();
        // Root → group; under it a block-line sensor with an output, a relay output and an ONVIF
        // camera; a second group that is renamed, moved up and then deleted.
        TreeNode* group = add(form, 0, QStringLiteral("Периметр"));
        ASSERT_NE(group, nullptr);
        form.selectNode(group);
        TreeNode* sensor = add(form, 1, QStringLiteral("Ворота"), 0, 1, 2);
        ASSERT_NE(sensor, nullptr);
        EXPECT_EQ(form.StaticText1->text(), QStringLiteral("Группа: \"Периметр\""));
        form.selectNode(sensor);
        EXPECT_EQ(form.StaticText1->text(), QStringLiteral("Канал:1 БЛ:2 СД:3  "));
        EXPECT_EQ(areas::readText(form.cfgMap()->IconName), "img_33_1_2_3");
        ASSERT_NE(add(form, 2, QStringLiteral("Сирена"), 0, 1, 4), nullptr);  // ВК2: Num3 5
        form.selectNode(group);
        ASSERT_NE(add(form, 14, QStringLiteral("Реле"), 11, 3), nullptr);
        choose(form.ComboBox16, 21);
        form.Edit1->setText(QStringLiteral("Камера"));
        form.Edit14->setText(QStringLiteral("10.0.0.7"));
        form.Edit12->setText(QStringLiteral("admin"));
        form.Edit13->setText(QStringLiteral("secret"));
        form.BitBtn1->click();
        ASSERT_EQ(form.document().tree.count(), 6);
        // A duplicate is refused with its box and selects the existing node.
        prompt_.expect("Такой объект уже существует!", PromptButton::Ok, "Ошибка");
        form.selectNode(group);
        EXPECT_EQ(add(form, 1, QStringLiteral("Ворота 2"), 0, 1, 2), nullptr);
        EXPECT_EQ(form.ObjTree->currentItem()->text(0), QStringLiteral("Ворота"));
        // A second group, renamed, moved in front of the first, then deleted.
        form.selectNode(form.document().tree.root());
        TreeNode* spare = add(form, 0, QStringLiteral("Запас"));
        ASSERT_NE(spare, nullptr);
        form.selectNode(spare);
        choose(form.ComboBox16, 0);
        form.Edit1->setText(QStringLiteral("Склад"));
        form.BitBtn10->click();
        form.BitBtn4->click();
        EXPECT_EQ(form.ObjTree->topLevelItem(0)->child(0)->text(0), QStringLiteral("Склад"));
        form.BitBtn2->click();
        EXPECT_EQ(form.ObjTree->topLevelItem(0)->childCount(), 1);

        // The integration switch and port, then Save.
        choose(form.ComboBox32, 1);
        form.CSpinEdit10->setValue(port);
        form.chooseFile = [&](bool forSave, const std::string& proposed) {
            EXPECT_TRUE(forSave);
            EXPECT_EQ(proposed, box_.home + "/kavox.ini");
            return box_.home + "/kavox.ini";
        };
        ASSERT_TRUE(form.FileSaveItemClick());
        EXPECT_EQ(form.StatusPanel0->text().toStdString(), box_.home + "/kavox.ini");
        form.close();
    }
    EXPECT_EQ(prompt_.pending(), 0u);
    EXPECT_TRUE(prompt_.failures().empty());

    IniFile ini;
    ASSERT_TRUE(ini.load(box_.home + "/kavox.ini"));
    ASSERT_EQ(ini.readInteger("TREE", "Count", 0), 5);
    EXPECT_EQ(ini.readInteger("Obj_3", "Num3", 0), 5);
    EXPECT_EQ(ini.readInteger("Obj_3", "Level", 0), 3);

    const pid_t wardcore = box_.start(testsupport::builtProgram("wardcore"));
    ASSERT_GT(wardcore, 0);
    int fd = -1;
    ASSERT_TRUE(box_.waitFor(
        wardcore, [&] { return (fd = statustest::ConnectLoopback(port)) >= 0; }, 50ms))
        << box_.output();
    const std::string request =
        "<KavoPlusPacket type=\"Commands\"><Commands><Command id=\"0\"/></Commands></KavoPlusPacket>";
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    const statustest::ParsedPacket p = statustest::ParseWire(statustest::ReadPacket(fd, ProgramSandbox::kWait));
    ::close(fd);
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.type, "InitialStatus");
    struct Expected {
        const char* name;
        int type, num1, num2, num3;
    };
    const std::vector<Expected> expected = {{"Система", 0, 0, 0, 0}, {"Периметр", 0, 0, 0, 0}, {"Ворота", 33, 1, 2, 3},
                                            {"Сирена", 43, 1, 2, 5}, {"Реле", 7, 12, 3, 0},    {"Камера", 25, 0, 0, 0}};
    ASSERT_EQ(p.devices.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        const auto& d = p.devices[i].attrs;
        EXPECT_EQ(d.at("name"), expected[i].name);
        EXPECT_EQ(d.at("type"), std::to_string(expected[i].type));
        EXPECT_EQ(d.at("num1"), std::to_string(expected[i].num1));
        EXPECT_EQ(d.at("num2"), std::to_string(expected[i].num2));
        EXPECT_EQ(d.at("num3"), std::to_string(expected[i].num3));
    }

    // While the server runs the configurator refuses with its text and opens no window.
    ASSERT_TRUE(box_.lockHeld(kWardcoreInstance));
    const pid_t refused = box_.start(testsupport::builtProgram("wardsetup"));
    EXPECT_EQ(box_.waitExit(refused), 1) << box_.output();
    const std::string line = lastPromptLine(box_);
    EXPECT_NE(line.find("завершить работу модуля \\\"Сервер\\\"!"), std::string::npos) << line;
    EXPECT_NE(line.find("\"caption\":\"Предупреждение\""), std::string::npos) << line;

    ASSERT_EQ(::kill(wardcore, SIGTERM), 0);
    EXPECT_EQ(box_.waitExit(wardcore), 0) << box_.output();
}

TEST_F(WardsetupWindow, SecondInstanceAndTheConsoleAreRefusedWithTheirTexts) {
    // A first configurator holds its lock: the second one says so and ends.
    const pid_t first = box_.start(testsupport::builtProgram("wardsetup"));
    ASSERT_GT(first, 0);
    ASSERT_TRUE(box_.waitFor(first, [&] { return box_.lockHeld(kWardsetupInstance); })) << box_.output();
    const pid_t second = box_.start(testsupport::builtProgram("wardsetup"));
    EXPECT_EQ(box_.waitExit(second), 1);
    std::string line = lastPromptLine(box_);
    EXPECT_NE(line.find("Программа уже запущена!"), std::string::npos) << line;
    EXPECT_NE(line.find("\"icon\":\"warning\""), std::string::npos) << line;
    box_.stop(first);

    // The client console's lock (held by this process from here on).
    ASSERT_EQ(CreateInstanceMutex(kWardconsoleInstance), 1);
    const pid_t third = box_.start(testsupport::builtProgram("wardsetup"));
    EXPECT_EQ(box_.waitExit(third), 1);
    line = lastPromptLine(box_);
    EXPECT_NE(line.find("завершить работу модуля \\\"Клиент\\\"!"), std::string::npos) << line;
}

TEST_F(WardsetupWindow, OperatorDialogMasksThePasswordKeepsItselfOpenOnARefusalAndFillsTheGrid) {
    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    // Without operators the grid and its buttons are off.
    EXPECT_FALSE(form.AdvStringGrid1->isEnabled());
    EXPECT_FALSE(form.Button4->isEnabled());
    choose(form.ComboBox26, 0);
    EXPECT_TRUE(form.AdvStringGrid1->isEnabled());
    EXPECT_TRUE(form.Button4->isEnabled());
    // Change and delete need operators.
    prompt_.expect("В файле конфигурации отсутствует информация об операторах комплекса!", PromptButton::Ok, "Ошибка");
    form.Button5->click();
    // Add: a refusal keeps the dialog open; typed spaces are dropped; OK closes it.
    bool accepted = false;
    form.operatorDialog = [&](setup::TOperatorDlg& dlg) {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Добавить"));
        EXPECT_EQ(dlg.Password->echoMode(), QLineEdit::Password);
        dlg.Edit1->setText(QStringLiteral("Иванов"));
        prompt_.expect("Не задан пароль оператора!", PromptButton::Ok, "Ошибка");
        dlg.OKBtn->click();
        EXPECT_FALSE(dlg.result() == QDialog::Accepted);
        dlg.Password->setText(QStringLiteral("se cret"));
        emit dlg.Password->textEdited(dlg.Password->text());
        EXPECT_EQ(dlg.Password->text(), QStringLiteral("secret"));
        dlg.OKBtn->click();
        accepted = dlg.result() == QDialog::Accepted;
    };
    form.Button4->click();
    EXPECT_TRUE(accepted);
    ASSERT_EQ(form.document().cfg.operators.Count, 1);
    EXPECT_EQ(form.document().cfg.operators.Operators[0].PW, "secret");
    EXPECT_EQ(form.AdvStringGrid1->item(0, 1)->text(), QStringLiteral("Иванов"));
    EXPECT_EQ(form.AdvStringGrid1->item(0, 2)->text(), QString()) << "(null) shows blank";
    EXPECT_EQ(form.AdvStringGrid1->item(0, 4)->text(), QStringLiteral("+"));
    EXPECT_EQ(form.AdvStringGrid1->item(0, 0)->textAlignment(), int(Qt::AlignVCenter | Qt::AlignHCenter));
    EXPECT_EQ(form.AdvStringGrid1->item(0, 1)->textAlignment(), int(Qt::AlignVCenter | Qt::AlignLeft));
    // Edit shows the stored fields; "(null)" as an empty field.
    form.AdvStringGrid1->setCurrentCell(0, 1);
    form.operatorDialog = [&](setup::TOperatorDlg& dlg) {
        EXPECT_EQ(dlg.Edit1->text(), QStringLiteral("Иванов"));
        EXPECT_EQ(dlg.Edit2->text(), QString());
        dlg.CancelBtn->click();
    };
    form.Button5->click();
    // Back to "Без операторов": the grid keeps its rows but takes no input.
    choose(form.ComboBox26, 1);
    EXPECT_FALSE(form.AdvStringGrid1->isEnabled());
    EXPECT_FALSE(form.Button5->isEnabled());
    EXPECT_EQ(form.AdvStringGrid1->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_EQ(form.AdvStringGrid1->item(0, 1)->text(), QStringLiteral("Иванов"));
    EXPECT_EQ(prompt_.pending(), 0u);
    EXPECT_TRUE(prompt_.failures().empty());
}

TEST_F(WardsetupWindow, IntegrationDataAndTheDevLineCameraWindowAreWrittenIntoTheRecords) {
    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    // A DevLine camera added with its window; its name is built.
    choose(form.ComboBox16, 28);
    EXPECT_TRUE(form.GroupBox27->isVisibleTo(&form));
    // "Номер" stands right above its field, as "Поток" above its list.
    form.show();
    QApplication::processEvents();
    ASSERT_TRUE(form.Label2->isVisible());
    EXPECT_EQ(form.Label2->text(), QStringLiteral("Номер"));
    const QRect number = form.CSpinEdit4->geometry(), numberCaption = form.Label2->geometry();
    const QRect stream = form.ComboBox2->geometry(), streamCaption = form.Label3->geometry();
    EXPECT_EQ(number.top(), stream.top()) << "the field on the row of the stream list";
    EXPECT_EQ(numberCaption.top(), streamCaption.top());
    EXPECT_EQ(numberCaption.left(), number.left());
    EXPECT_LT(numberCaption.bottom(), number.top());
    form.CSpinEdit4->setValue(7);
    choose(form.ComboBox2, 1);
    form.WinLeft->setValue(10);
    form.WinTop->setValue(20);
    form.WinRight->setValue(330);
    form.WinBottom->setValue(260);
    form.BitBtn1->click();
    TreeNode* cam = form.document().tree.nodes().back();
    EXPECT_EQ(cam->obj.rec.Name, "ТВ-камера 7 (Поток 1)");
    EXPECT_EQ(cam->obj.rec.Num2, 10);
    EXPECT_EQ(cam->obj.rec.Y, 260);
    form.selectNode(cam);
    EXPECT_EQ(form.StaticText1->text(), QStringLiteral("DevLine-камера:7 Поток:1"));
    form.WinRight->setValue(400);
    form.Button9->click();
    EXPECT_EQ(cam->obj.rec.X, 400);

    // A line device's integration data: shown on selection, changed by "Изменить".
    form.selectNode(form.document().tree.root());
    choose(form.ComboBox16, 9);
    form.Edit1->setText(QStringLiteral("Fjorn"));
    form.BitBtn1->click();
    TreeNode* dev = form.document().tree.nodes().back();
    form.selectNode(dev);
    EXPECT_TRUE(form.GroupBox25->isVisibleTo(&form));
    form.Edit17->setText(QStringLiteral("у ворот"));
    form.RxSpinEdit6->setValue(55.5);
    form.Button7->click();
    EXPECT_EQ(dev->obj.rec.Description, "у ворот");
    EXPECT_DOUBLE_EQ(dev->obj.rec.Lat, 55.5);
    // A quote typed into the name field is dropped.
    form.Edit1->setText(QStringLiteral("a\"b'"));
    emit form.Edit1->textEdited(form.Edit1->text());
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("ab"));
    EXPECT_TRUE(prompt_.failures().empty());
}
