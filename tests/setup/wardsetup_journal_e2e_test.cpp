// The journal database from the configurator to the server, against the test MariaDB: the
// window's MySQL group opens the database dialog, which creates a journal database and hands its
// name back; File Save writes it; the built wardcore then records its start and stop events with
// their Cyrillic texts into that database, and they read back unchanged. The same file, opened
// and saved by another installation that lacks its kavox.key, or has a kavox.key of its own, still
// gives the server its password; the other installation's server says whose key wrote it.
#include "common/db/mysqlconn.h"
#include "common/installkey.h"
#include "common/prompt.h"
#include "setup/ui/mainform.h"
#include "setup/ui/mysqldlg.h"
#include "testdb.h"
#include "tests/setup/setupwindowfixture.h"
#include "tests/support/programsandbox.h"
#include "tests/support/tcprelay.h"
#include "tests/support/tempfolder.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <signal.h>

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

using namespace kavox;
using namespace kavox::setup;

namespace {

class WardsetupJournal : public kavox::setup::testing::SetupWindowTest {
protected:
    void TearDown() override {
        SetupWindowTest::TearDown();
        if (!created_.empty()) {
            db::MySql db;
            if (db.connect(server_) == 0) db.execute("DROP DATABASE IF EXISTS `" + created_ + "`");
        }
    }

    // The window's MySQL group set to the server through relayPort; the database dialog, run
    // without exec(), creates the journal database name and hands it back. Nothing is saved yet.
    void connectJournal(TMainForm& form, int relayPort, const std::string& name) {
        form.ComboBox13->setCurrentIndex(1);
        form.Edit6->setText(QStringLiteral("127.0.0.1"));
        form.CSpinEdit11->setValue(relayPort);
        form.Edit10->setText(QString::fromStdString(server_.user));
        form.Edit11->setText(QString::fromStdString(server_.password));
        bool opened = false;
        form.mysqlDialog = [&](TMySQLDlg& dlg) {
            opened = true;
            ASSERT_TRUE(dlg.Label1->isHidden()) << dlg.Label1->text().toStdString();
            dlg.ComboBox1->addItem(QString::fromStdString(name));
            dlg.ComboBox1->setCurrentIndex(dlg.ComboBox1->count() - 1);
            prompt_.expect("База данных создана!", PromptButton::Ok);
            dlg.Button4->click();
            created_ = name;
            for (int r = 0; r < dlg.AdvStringGrid2->rowCount(); ++r)
                if (dlg.AdvStringGrid2->item(r, 0) && dlg.AdvStringGrid2->item(r, 0)->text().toStdString() == name)
                    dlg.AdvStringGrid2->setCurrentCell(r, 0);
            dlg.Button6->click();
        };
        form.Button1->click();
        EXPECT_TRUE(opened);
        EXPECT_EQ(form.Edit9->text().toStdString(), name);
    }

    // This installation's window writes a configuration journalling into name at path.
    void saveJournalConfig(int relayPort, const std::string& name, const std::string& path) {
        TMainForm form;
        ASSERT_TRUE(form.FormCreate());
        connectJournal(form, relayPort, name);
        form.chooseFile = [&](bool, const std::string&) { return path; };
        ASSERT_TRUE(form.FileSaveItemClick());
        form.close();
        ASSERT_EQ(prompt_.pending(), 0u);
        ASSERT_TRUE(prompt_.failures().empty());
    }

    // Starts the built wardcore in the program folder, waits for its start event in the journal
    // database name and stops it; true when the event came and the server ended cleanly.
    bool serverRecordsItsStart(const std::string& name, db::MySql& db) {
        const pid_t wardcore = box_.start(testsupport::builtProgram("wardcore"));
        if (wardcore <= 0) return false;
        db::MySqlParams journal = server_;
        journal.database = name;
        EXPECT_EQ(db.connect(journal), 0u) << db.errorText();
        db::MySqlResult rows;
        const bool started = box_.waitFor(
            wardcore,
            [&] { return db.query("SELECT event_num FROM events WHERE event_code = 902", rows) && !rows.rows.empty(); },
            std::chrono::milliseconds(50));
        EXPECT_TRUE(started) << box_.output();
        ::kill(wardcore, SIGTERM);
        const int status = box_.waitExit(wardcore);
        EXPECT_EQ(status, 0) << box_.output();
        return started && status == 0;
    }

    db::MySqlParams server_;
    std::string created_;
};

}  // namespace

TEST_F(WardsetupJournal, TheServerRecordsCyrillicEventsInTheDatabaseTheDialogCreated) {
    KAVOX_REQUIRE_TEST_MYSQL(server_);
    // The configuration keeps ports up to 9999: the server is reached through a relay.
    testsupport::TcpRelay relay(static_cast<int>(server_.port));
    ASSERT_GT(relay.port(), 0);
    const std::string name = db::testing::UniqueDatabaseName("kavo_db");

    {
        TMainForm form;
        ASSERT_TRUE(form.FormCreate());
        connectJournal(form, relay.port(), name);
        form.chooseFile = [&](bool, const std::string&) { return box_.home + "/kavox.ini"; };
        ASSERT_TRUE(form.FileSaveItemClick());
        form.close();
    }
    EXPECT_EQ(prompt_.pending(), 0u);
    EXPECT_TRUE(prompt_.failures().empty());

    // The start events are in once the server is up; then it stops and records its stop.
    db::MySql db;
    ASSERT_TRUE(serverRecordsItsStart(name, db));
    db::MySqlResult rows;
    ASSERT_TRUE(db.query("SELECT event_num, event_code, dev_name, HEX(dev_name) FROM events ORDER BY event_num", rows))
        << db.errorText();
    std::vector<std::string> got;
    for (const auto& r : rows.rows)
        got.push_back(r[1].value_or("") + ":" + r[2].value_or(""));
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got.front(), "900:Оператор");
    EXPECT_EQ(got.back(), "901:Оператор") << "the stop event";
    // Stored as UTF-8, not as question marks or Windows-1251 bytes.
    EXPECT_EQ(rows.rows.front()[3].value_or(""), "D09ED0BFD0B5D180D0B0D182D0BED180");
}

// A configuration written by one installation, opened and saved by the configurator of another
// that lacks its kavox.key, still gives the first installation's server its database password.
TEST_F(WardsetupJournal, ThePasswordSurvivesASaveInAnotherInstallationWithoutTheKey) {
    KAVOX_REQUIRE_TEST_MYSQL(server_);
    testsupport::TcpRelay relay(static_cast<int>(server_.port));
    ASSERT_GT(relay.port(), 0);
    const std::string name = db::testing::UniqueDatabaseName("kavo_db");
    const std::string firstIni = box_.home + "/kavox.ini";
    ASSERT_NO_FATAL_FAILURE(saveJournalConfig(relay.port(), name, firstIni));

    // The other installation: its own program and runtime folders, no key. Open says so once;
    // Save writes the file back.
    testsupport::TempFolder other("setup-otherhome", testsupport::PathEnd::Plain);
    const std::string otherIni = other.path + "/kavox.ini";
    {
        std::ifstream in(firstIni, std::ios::binary);
        std::ofstream(otherIni, std::ios::binary) << in.rdbuf();
    }
    ::setenv("KAVOX_HOME", other.path.c_str(), 1);
    ::setenv("KAVOX_RUNTIME_DIR", (other.path + "/run").c_str(), 1);
    ScriptedPrompt shown(ScriptedPrompt::OnUnexpected::Record);
    SetPrompt(&shown);
    {
        TMainForm form;
        ASSERT_TRUE(form.FormCreate());
        form.chooseFile = [&](bool, const std::string&) { return otherIni; };
        ASSERT_TRUE(form.FileOpenItemClick());
        EXPECT_TRUE(form.Edit11->text().isEmpty());
        ASSERT_TRUE(form.FileSaveItemClick());
        form.close();
    }
    SetPrompt(&prompt_);
    ::setenv("KAVOX_HOME", box_.home.c_str(), 1);
    ::setenv("KAVOX_RUNTIME_DIR", box_.run.c_str(), 1);
    ASSERT_EQ(shown.asked().size(), 1u);
    EXPECT_NE(shown.asked()[0].text.find("kavox.key"), std::string::npos) << shown.asked()[0].text;
    EXPECT_FALSE(std::ifstream(other.path + "/kavox.key").good());
    {
        std::ifstream in(otherIni, std::ios::binary);
        std::ofstream(firstIni, std::ios::binary) << in.rdbuf();
    }

    // The first installation's server logs in to the journal with the password from that file.
    db::MySql db;
    EXPECT_TRUE(serverRecordsItsStart(name, db));
}

// Folder A writes the configuration; folder B, whose kavox.key is another one, opens it, is told,
// and saves it. B's own server says that the password belongs to another installation's key
// instead of failing its login with "Access denied"; A's server still logs into the journal with
// the file B saved.
TEST_F(WardsetupJournal, APasswordOfAnotherInstallationsKeyIsToldAndSurvivesTheOtherSave) {
    KAVOX_REQUIRE_TEST_MYSQL(server_);
    testsupport::TcpRelay relay(static_cast<int>(server_.port));
    ASSERT_GT(relay.port(), 0);
    const std::string name = db::testing::UniqueDatabaseName("kavo_db");
    const std::string firstIni = box_.home + "/kavox.ini";
    ASSERT_NO_FATAL_FAILURE(saveJournalConfig(relay.port(), name, firstIni));

    testsupport::ProgramSandbox b("setup-otherkey");
    std::string keyB, error;
    ASSERT_TRUE(EnsureScrambleKey(b.home + "/", keyB, &error)) << error;
    const std::string otherIni = b.home + "/kavox.ini";
    {
        std::ifstream in(firstIni, std::ios::binary);
        std::ofstream(otherIni, std::ios::binary) << in.rdbuf();
    }
    ::setenv("KAVOX_HOME", b.home.c_str(), 1);
    ::setenv("KAVOX_RUNTIME_DIR", b.run.c_str(), 1);
    ScriptedPrompt shown(ScriptedPrompt::OnUnexpected::Record);
    SetPrompt(&shown);
    {
        TMainForm form;
        ASSERT_TRUE(form.FormCreate());
        form.chooseFile = [&](bool, const std::string&) { return otherIni; };
        ASSERT_TRUE(form.FileOpenItemClick());
        EXPECT_TRUE(form.Edit11->text().isEmpty());
        EXPECT_EQ(form.Edit11->placeholderText(), QStringLiteral("не прочитан"));
        ASSERT_TRUE(form.FileSaveItemClick());
        form.close();
    }
    SetPrompt(&prompt_);
    ::setenv("KAVOX_HOME", box_.home.c_str(), 1);
    ::setenv("KAVOX_RUNTIME_DIR", box_.run.c_str(), 1);
    ASSERT_EQ(shown.asked().size(), 1u);
    EXPECT_NE(shown.asked()[0].text.find("ключом другой установки"), std::string::npos) << shown.asked()[0].text;

    // B's server: one box that names the other key and what to do, and no start.
    const pid_t otherServer = b.start(testsupport::builtProgram("wardcore"));
    ASSERT_GT(otherServer, 0);
    EXPECT_EQ(b.waitExit(otherServer), 1) << b.output();
    const auto boxes = b.logLines();
    const bool told = std::any_of(boxes.begin(), boxes.end(), [](const std::string& line) {
        return line.find("записан ключом другой установки") != std::string::npos &&
               line.find("Скопируйте в папку программы kavox.key") != std::string::npos;
    });
    EXPECT_TRUE(told) << b.output();
    for (const std::string& line : boxes) EXPECT_EQ(line.find("1045"), std::string::npos) << line;

    // A's server logs in with the password from the file B saved.
    {
        std::ifstream in(otherIni, std::ios::binary);
        std::ofstream(firstIni, std::ios::binary) << in.rdbuf();
    }
    db::MySql db;
    EXPECT_TRUE(serverRecordsItsStart(name, db));
}
