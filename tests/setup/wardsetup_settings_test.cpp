// The settings area of the configurator's window (offscreen): the port lists and their owners, the
// Kavo line port as the selector of speed and interval, the Ulmen version and its channels, the
// Lomar-M-TV mode with its device file, the bridge search, the host-name buttons, the Pindar
// fields, the backup folder and viewer path choosers, the server start mode, and all of them
// through File Save, File New and File Open.
#include "common/inifile.h"
#include "common/paths.h"
#include "common/prompt.h"
#include "setup/ui/mainform.h"
#include "tests/setup/setuprecords.h"
#include "tests/setup/setupwindowfixture.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

using namespace kavox;
using namespace kavox::setup;

namespace {

class WardsetupSettings : public kavox::setup::testing::AnsweredPromptsWindowTest {
protected:
    TreeNode* put(TMainForm& form, int type, int n1, int n2, int n3) {
        SetupObject o;
        o.rec = kavox::setup::testing::rec(type, n1, n2, n3, "obj" + std::to_string(type));
        return form.document().tree.addChild(form.document().tree.root(), std::move(o), 6);
    }
    // A choice in a list as the user makes it: the entry, then the list's activation.
    static void choose(QComboBox* box, int entry) {
        box->setCurrentIndex(entry);
        emit box->activated(entry);
    }
};

}  // namespace

TEST_F(WardsetupSettings, PortListsAndTheKavoLinePort) {
    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    TreeNode* relay = put(form, 7, 1, 1, 1);
    TreeNode* voskelCamera = put(form, 6, 1, 1, 1);

    choose(form.ComboBox12, 3);
    EXPECT_EQ(form.document().portOwner[3], kPortAdam);
    EXPECT_EQ(relay->picture, 7);
    EXPECT_EQ(voskelCamera->picture, 6) << "the Voskel list has not moved";

    // COM3 for the Voskel unit while the relay modules hold it: the box, the list back to none.
    prompt_.expect("Этот порт уже используется!", PromptButton::Ok, "Ошибка");
    choose(form.ComboBox10, 3);
    EXPECT_EQ(form.ComboBox10->currentIndex(), 0);
    // The relay list on the port it holds: the box, the port stays.
    prompt_.expect("Этот порт уже используется!", PromptButton::Ok, "Ошибка");
    choose(form.ComboBox12, 3);
    EXPECT_EQ(form.ComboBox12->currentIndex(), 3);
    EXPECT_EQ(form.document().portOwner[3], kPortAdam);
    choose(form.ComboBox10, 9);
    EXPECT_EQ(voskelCamera->picture, 9);

    // Speed without a Kavo port: refused.
    prompt_.expect("Не выбран COM-порт!", PromptButton::Ok, "Ошибка");
    choose(form.ComboBox18, 2);
    EXPECT_EQ(form.document().cfg.kavoPortSpeed[4], 4800);

    // COM5 at 19200 and 120 ms, then COM6: COM5 keeps its values and shows them again.
    choose(form.ComboBox4, 5);
    choose(form.ComboBox18, 2);
    form.CSpinEdit5->setValue(120);
    choose(form.ComboBox4, 6);
    EXPECT_EQ(form.ComboBox18->currentText(), QStringLiteral("4800"));
    EXPECT_EQ(form.CSpinEdit5->value(), 50);
    choose(form.ComboBox4, 5);
    EXPECT_EQ(form.ComboBox18->currentText(), QStringLiteral("19200"));
    EXPECT_EQ(form.CSpinEdit5->value(), 120);
    // 5000 is not stored.
    form.CSpinEdit5->setValue(5000);
    EXPECT_EQ(form.document().cfg.kavoPortInterval[4], 120);
    EXPECT_EQ(form.document().portOwner[5], kPortKavo);
    // The relay modules' port for a Kavo line: the box, the list back to "ВЫКЛ".
    prompt_.expect("Этот порт уже используется!", PromptButton::Ok, "Ошибка");
    choose(form.ComboBox4, 3);
    EXPECT_EQ(form.ComboBox4->currentIndex(), 0);
    form.close();
}

TEST_F(WardsetupSettings, UlmenVersionVideoModeBridgeAndHostNames) {
    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    TreeNode* queue = put(form, 51, 1, 1, 1);

    // Ulmen-M -> Ulmen: one port list, no caption; the port chosen meanwhile and an interval typed.
    choose(form.ComboBox20, 1);
    EXPECT_TRUE(form.ChannelGroupBox[0]->title().isEmpty());
    EXPECT_TRUE(form.ChannelGroupBox[1]->isHidden());
    EXPECT_TRUE(form.ChannelInterval[0]->isHidden());
    choose(form.ComboBox14, 7);
    form.ChannelInterval[1]->setValue(3000);
    // Back to Ulmen-M: the port kept, the interval as New loaded it.
    choose(form.ComboBox20, 0);
    EXPECT_EQ(form.ChannelGroupBox[0]->title(), QStringLiteral("Канал 1"));
    EXPECT_FALSE(form.ChannelGroupBox[1]->isHidden());
    EXPECT_EQ(form.ComboBox14->currentIndex(), 7);
    EXPECT_EQ(form.ChannelInterval[1]->value(), 1500);
    EXPECT_EQ(form.ChannelRequests[1]->value(), 2);

    // Lomar-M-TV without its device file: the box, the list back to its first entry.
    prompt_.expect("Файл lomarmtv_cfg.ini не найден!", PromptButton::Ok, "Ошибка");
    choose(form.ComboBox15, 1);
    EXPECT_EQ(form.ComboBox15->currentIndex(), 0);
    EXPECT_EQ(queue->picture, 8);
    // With the file: sections 0 (B, 7) and 2 (C, 9) make the camera's device list.
    writeFile("lomarmtv_cfg.ini", "[DEVICE_0]\r\nName=B\r\nSerNum=7\r\n[DEVICE_2]\r\nName=C\r\nSerNum=9\r\n");
    choose(form.ComboBox15, 1);
    EXPECT_EQ(form.ComboBox15->currentIndex(), 1);
    EXPECT_EQ(queue->picture, 9);
    form.ComboBox16->setCurrentIndex(4);  // the Lomar-M-TV camera
    form.ComboBox16Click();
    ASSERT_EQ(form.ComboBox1->count(), 2);
    EXPECT_EQ(form.ComboBox1->itemText(0), QStringLiteral("1-B(7)"));
    EXPECT_EQ(form.ComboBox1->itemText(1), QStringLiteral("2-C(9)"));

    // Bridge search: devices 1 and 3 answer, with their identity bytes 3..7.
    form.getDeviceId = [](int index, unsigned char* buffer) {
        if (index != 1 && index != 3) return 2;
        const unsigned char id[8] = {0x01, 0x02, 0x03, 0xA0, 0x0b, 0x00, 0xff, static_cast<unsigned char>(index)};
        std::memcpy(buffer, id, sizeof id);
        return 0;
    };
    form.Button2Click();
    ASSERT_EQ(form.ComboBox19->count(), 2);
    EXPECT_EQ(form.ComboBox19->currentText(), QStringLiteral("A0 0B 00 FF 01"));
    EXPECT_EQ(form.ComboBox19->itemText(1), QStringLiteral("A0 0B 00 FF 03"));
    EXPECT_TRUE(form.ComboBox19->isEnabledTo(form.BridgeGroupBox));
    form.getDeviceId = [](int, unsigned char*) { return 2; };
    form.Button2Click();
    EXPECT_EQ(form.ComboBox19->count(), 0);
    EXPECT_FALSE(form.ComboBox19->isEnabledTo(form.BridgeGroupBox));

    // Host names: the official name of this host replaces each field's text.
    const auto name = LocalHostName();
    ASSERT_TRUE(name);
    for (auto [button, field] : {std::pair{form.BitBtn7, form.Edit6}, std::pair{form.BitBtn11, form.Edit7},
                                 std::pair{form.BitBtn12, form.Edit15}}) {
        field->setText(QStringLiteral("elsewhere"));
        button->click();
        EXPECT_EQ(field->text().toStdString(), *name);
    }
    form.close();
}

TEST_F(WardsetupSettings, PindarModeShowsTheCodeFieldsOfTheSensorInput) {
    writeFile("ulmen.ver", "");
    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    ASSERT_EQ(form.Edition, kEditionUlmen);
    EXPECT_FALSE(form.PindarGroupBox->isHidden());
    EXPECT_TRUE(form.ComboBox34->isHidden()) << "the start mode belongs to the base edition";
    form.ComboBox16->setCurrentIndex(1);  // the block-line sensor input
    form.ComboBox16Click();
    EXPECT_TRUE(form.RxSpinEdit4->isHidden());
    choose(form.ComboBox17, 1);
    EXPECT_FALSE(form.RxSpinEdit4->isHidden());
    EXPECT_FALSE(form.RxSpinEdit5->isHidden());
    form.ComboBox16->setCurrentIndex(2);
    form.ComboBox16Click();
    EXPECT_TRUE(form.RxSpinEdit4->isHidden());
    form.ComboBox16->setCurrentIndex(1);
    form.ComboBox16Click();
    EXPECT_FALSE(form.RxSpinEdit4->isHidden()) << "the panel keeps the mode";
    choose(form.ComboBox17, 0);
    EXPECT_TRUE(form.RxSpinEdit4->isHidden());
    EXPECT_TRUE(form.RxSpinEdit5->isHidden());
    form.close();
}

TEST_F(WardsetupSettings, ChoosersAndStartModeSurviveSaveNewAndOpen) {
    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    EXPECT_EQ(form.Edit2->text().toStdString(), box_.home + "/Backup");
    EXPECT_EQ(form.Edit18->text(), QStringLiteral("c:\\Program Files\\DevLine\\Line\\observer.exe"));
    EXPECT_FALSE(form.ComboBox34->isHidden());
    EXPECT_EQ(form.ComboBox34->currentText(), QStringLiteral("Ручной"));

    // Backup folder: cancelled, a folder that does not exist, then one that does.
    form.browseFolder = [] { return std::optional<std::string>(); };
    form.Button3->click();
    EXPECT_EQ(form.Edit2->text().toStdString(), box_.home + "/Backup");
    form.browseFolder = [&] { return std::optional<std::string>(box_.home + "/nowhere"); };
    prompt_.expect("Каталог не найден", PromptButton::Ok, "Ошибка");
    form.Button3->click();
    EXPECT_EQ(form.Edit2->text().toStdString(), box_.home + "/Backup");
    const std::string backup = box_.home + "/Резерв";
    ASSERT_EQ(::mkdir(backup.c_str(), 0755), 0);
    form.browseFolder = [&] { return std::optional<std::string>(backup); };
    form.Button3->click();
    EXPECT_EQ(form.Edit2->text().toStdString(), backup);

    // Viewer path: the chooser starts in the folder of the current path, or in the program
    // folder when that folder is not there, with the file name alone; a missing file changes
    // nothing, an existing one replaces the path.
    std::string startedIn, named;
    form.chooseViewerFile = [&](const std::string& folder, const std::string& fileName) {
        startedIn = folder;
        named = fileName;
        return box_.home + "/observer.exe";
    };
    form.Button8->click();
    EXPECT_EQ(startedIn, ProgramFolder());
    EXPECT_EQ(named, "observer.exe");
    EXPECT_EQ(form.Edit18->text(), QStringLiteral("c:\\Program Files\\DevLine\\Line\\observer.exe"));
    writeFile("observer.exe", "viewer");
    form.Button8->click();
    EXPECT_EQ(form.Edit18->text().toStdString(), box_.home + "/observer.exe");
    form.Button8->click();
    EXPECT_EQ(startedIn, box_.home) << "the folder of the current path";
    EXPECT_EQ(named, "observer.exe");

    // The rest of the settings area.
    choose(form.ComboBox34, 1);
    choose(form.ComboBox12, 3);
    choose(form.ComboBox22, 12);
    choose(form.ComboBox24, 14);
    choose(form.ComboBox4, 5);
    choose(form.ComboBox18, 5);
    form.CSpinEdit5->setValue(250);
    form.ChannelInterval[3]->setValue(2500);
    form.ChannelRequests[3]->setValue(7);
    form.Edit6->setText(QStringLiteral("db.local"));
    form.Edit7->setText(QStringLiteral("video.local"));
    form.Edit15->setText(QStringLiteral("integration.local"));
    form.CSpinEdit11->setValue(3307);
    form.Edit10->setText(QStringLiteral("журнал"));
    form.Edit11->setText(QStringLiteral("pa'ss"));
    form.getDeviceId = [](int index, unsigned char* buffer) {
        if (index != 0) return 2;
        const unsigned char id[8] = {0, 0, 0, 0x12, 0x34, 0x56, 0x78, 0x9A};
        std::memcpy(buffer, id, sizeof id);
        return 0;
    };
    form.Button2Click();

    const std::string file = box_.home + "/kavox.ini";
    form.chooseFile = [&](bool, const std::string&) { return file; };
    ASSERT_TRUE(form.FileSaveItemClick());
    IniFile ini;
    ASSERT_TRUE(ini.load(file));
    EXPECT_EQ(ini.readString("PARAMS", "AutoStart", ""), "1");
    EXPECT_EQ(ini.readString("LOMARMULMEN", "SerNum", ""), "12 34 56 78 9A");
    EXPECT_EQ(ini.readString("ULMEN", "UlmenM_Interval4", ""), "2500");
    EXPECT_EQ(ini.readString("Kavo", "KavoPortSpeed5", ""), "115200");
    EXPECT_EQ(ini.readString("Kavo", "KavoPortInterval5", ""), "250");

    // New puts every control back to its default.
    form.FileNewItemClick();
    EXPECT_EQ(form.ComboBox34->currentIndex(), 0);
    EXPECT_EQ(form.ComboBox12->currentIndex(), 0);
    EXPECT_EQ(form.ComboBox4->currentIndex(), 0);
    EXPECT_EQ(form.Edit6->text(), QStringLiteral("localhost"));
    EXPECT_EQ(form.Edit2->text().toStdString(), box_.home + "/Backup");
    EXPECT_EQ(form.ChannelInterval[3]->value(), 1500);

    ASSERT_TRUE(form.FileOpenItemClick());
    EXPECT_EQ(form.ComboBox34->currentText(), QStringLiteral("Автозагрузка"));
    EXPECT_EQ(form.ComboBox12->currentText(), QStringLiteral("COM3"));
    EXPECT_EQ(form.ComboBox22->currentText(), QStringLiteral("COM12"));
    EXPECT_EQ(form.ComboBox24->currentText(), QStringLiteral("COM14"));
    EXPECT_EQ(form.document().portOwner[12], kPortUlmen);
    EXPECT_EQ(form.document().portOwner[14], kPortTablo);
    EXPECT_EQ(form.ChannelInterval[3]->value(), 2500);
    EXPECT_EQ(form.ChannelRequests[3]->value(), 7);
    EXPECT_EQ(form.Edit2->text().toStdString(), backup);
    EXPECT_EQ(form.Edit18->text().toStdString(), box_.home + "/observer.exe");
    EXPECT_EQ(form.Edit6->text(), QStringLiteral("db.local"));
    EXPECT_EQ(form.Edit7->text(), QStringLiteral("video.local"));
    EXPECT_EQ(form.Edit15->text(), QStringLiteral("integration.local"));
    EXPECT_EQ(form.CSpinEdit11->value(), 3307);
    EXPECT_EQ(form.Edit10->text(), QStringLiteral("журнал"));
    EXPECT_EQ(form.Edit11->text(), QStringLiteral("pa'ss"));
    ASSERT_EQ(form.ComboBox19->count(), 1);
    EXPECT_EQ(form.ComboBox19->currentText(), QStringLiteral("12 34 56 78 9A"));
    // The Kavo list stands on "ВЫКЛ" with line 1's speed; COM5 shows what was stored.
    EXPECT_EQ(form.ComboBox4->currentIndex(), 0);
    choose(form.ComboBox4, 5);
    EXPECT_EQ(form.ComboBox18->currentText(), QStringLiteral("115200"));
    EXPECT_EQ(form.CSpinEdit5->value(), 250);
    // A port held in the opened file is refused to another list.
    prompt_.expect("Этот порт уже используется!", PromptButton::Ok, "Ошибка");
    choose(form.ComboBox10, 12);
    EXPECT_EQ(form.ComboBox10->currentIndex(), 0);
    form.close();
}

TEST_F(WardsetupSettings, OffAndOnEntriesAndVideoModesComeFromTheLanguageFile) {
    writeFile("lang1.ini",
              "[TABLE1STRINGS]\r\nTable1Str11=Off\r\nTable1Str12=On\r\n[MSGSTRING]\r\nMsgStr35=Matrix\r\n"
              "MsgStr36=Video\r\n");
    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    for (QComboBox* box : {form.ComboBox14, form.ComboBox5, form.ComboBox21, form.ComboBox22, form.ComboBox24,
                           form.ComboBox7, form.ComboBox13})
        EXPECT_EQ(box->itemText(0), QStringLiteral("Off"));
    EXPECT_EQ(form.ComboBox13->itemText(1), QStringLiteral("On"));
    EXPECT_EQ(form.ComboBox14->itemText(12), QStringLiteral("COM12"));
    // The Kavo, Voskel and relay lists keep their own "ВЫКЛ".
    for (QComboBox* box : {form.ComboBox4, form.ComboBox10, form.ComboBox12})
        EXPECT_EQ(box->itemText(0), QStringLiteral("ВЫКЛ"));
    ASSERT_EQ(form.ComboBox15->count(), 3);
    EXPECT_EQ(form.ComboBox15->itemText(0), QStringLiteral("Off"));
    EXPECT_EQ(form.ComboBox15->itemText(1), QStringLiteral("Video"));
    EXPECT_EQ(form.ComboBox15->itemText(2), QStringLiteral("Matrix"));
    form.close();
}

TEST_F(WardsetupSettings, LomarTvEditionOffersItsOwnVideoModesAndStoresAutoAsOff) {
    writeFile("lomarmtv.ver", "");
    writeFile("lomarmtv_cfg.ini", "[DEVICE_0]\r\nName=A\r\nSerNum=12\r\n");
    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    ASSERT_EQ(form.Edition, kEditionLomarMTv);
    ASSERT_EQ(form.ComboBox15->count(), 4);
    EXPECT_EQ(form.ComboBox15->itemText(3), QStringLiteral("Порт, Lyrne"));
    EXPECT_TRUE(form.MySqlGroupBox->isHidden());
    EXPECT_FALSE(form.KeyGenGroupBox->isHidden());
    EXPECT_TRUE(form.ComboBox34->isHidden());

    const std::string file = box_.home + "/kavox.ini";
    form.chooseFile = [&](bool, const std::string&) { return file; };
    struct Case {
        int mode;
        const char* use;
        const char* port;
        int shownAfterOpen;
    };
    // "Авто" is saved as off; "Порт, Lyrne" as mode 3 with [PORT] Use 1 and shown again on Open.
    for (const Case& c : {Case{2, "0", "0", 0}, Case{3, "3", "1", 3}, Case{1, "1", "0", 1}}) {
        SCOPED_TRACE(c.mode);
        choose(form.ComboBox15, c.mode);
        ASSERT_EQ(form.ComboBox15->currentIndex(), c.mode);
        ASSERT_TRUE(form.FileSaveItemClick());
        IniFile ini;
        ASSERT_TRUE(ini.load(file));
        EXPECT_EQ(ini.readString("LOMARMTV", "Use", ""), c.use);
        EXPECT_EQ(ini.readString("PORT", "Use", ""), c.port);
        ASSERT_TRUE(form.FileOpenItemClick());
        EXPECT_EQ(form.ComboBox15->currentIndex(), c.shownAfterOpen);
    }
    form.close();
}
