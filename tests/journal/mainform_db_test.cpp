// wardlog's window in-process and offscreen against the test MariaDB: start-up lists the
// shifts, a double click on a row pushes its EventBook to a TCP client of the viewer's port and
// a double click on a new-shift row loads that shift, and a reason goes to the selected rows; the
// connection dialog's Ok reconnects with its values and reloads the table.
#include "common/db/mysqlconn.h"
#include "common/cp1251.h"
#include "common/inifile.h"
#include "common/prompt.h"
#include "journal/ui/mainform.h"
#include "journal/ui/mysqldlg.h"
#include "common/db/eventsschema.h"
#include "tests/server/integration/tcptestutil.h"
#include "tests/server/journalview/guitestutil.h"
#include "tests/support/programsandbox.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testfakes.h"
#include "testdb.h"
#include "viewertestutil.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <QComboBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <set>

using namespace kavox;
using namespace kavox::wardlog;

namespace {

class MainFormDb : public db::testing::MySqlTest {
protected:
    void SetUp() override {
        MySqlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        journalviewtest::app();
        db::MySql admin;
        ASSERT_EQ(admin.connect(params()), 0u);
        ASSERT_TRUE(admin.execute(*journal::createEventsTableSql(scratchDb())));
        ASSERT_TRUE(admin.execute(
            "INSERT INTO " + *EventsTable(scratchDb()) +
            " (event_num, event_dt, event_code, event_name, dev_type, dev_num1, dev_num2, dev_num3, dev_name) VALUES "
            "(1,'2019-11-04 08:00:00',902,'Новая смена',0,0,0,0,''),"
            "(2,'2019-11-04 08:01:00',20,'Тревога - СРАБОТКА',3,2,5,1,'Ворота & <Север>'),"
            "(3,'2019-11-04 08:02:00',1,'Норма',3,2,5,1,'Ворота & <Север>'),"
            "(4,'2019-11-04 08:03:00',10,'Нет связи',3,2,5,2,'Калитка'),"
            "(5,'2019-11-04 20:00:00',902,'Новая смена',0,0,0,0,'')"));
        port_ = testsupport::freeLowPort();
        std::string ini = "[MYSQL]\r\nHost=127.0.0.1\r\nPort=" + std::to_string(server().port) +
                          "\r\nLogin=" + server().user + "\r\nDbName=" + scratchDb() +
                          "\r\n[INTEGRATION]\r\nUse=1\r\nPort2=" + std::to_string(port_) +
                          "\r\nKeepAliveInterval=10\r\n[TREE]\r\nCount=1\r\n[Obj_1]\r\nType=3\r\nNum1=2\r\nNum2=5\r\n"
                          "Num3=1\r\nLevel=3\r\nName=Ворота & <Север>\r\nDescription=у \"реки\"\r\nlan=55.75\r\nlon=37.5\r\n";
        IniFile file;
        file.parse(text::toCp1251(ini));
        // No key file: the password is left empty, so the test user signs in through a
        // password-less account made for this test.
        user_ = "wl" + std::to_string(::getpid());
        admin.execute("DROP USER IF EXISTS '" + user_ + "'@'127.0.0.1'");
        ASSERT_TRUE(admin.execute("CREATE USER '" + user_ + "'@'127.0.0.1'"));
        ASSERT_TRUE(admin.execute("GRANT ALL ON " + *db::QuoteIdentifier(scratchDb()) + ".* TO '" + user_ + "'@'127.0.0.1'"));
        file.writeString("MYSQL", "Login", user_);
        ASSERT_TRUE(file.save(home_.path + "/kavox.ini"));
    }
    void TearDown() override {
        db::MySql admin;
        if (admin.connect(server()) == 0) admin.execute("DROP USER IF EXISTS '" + user_ + "'@'127.0.0.1'");
        MySqlTest::TearDown();
    }
    // Selects whole rows; the first becomes the current row (the one a double click acts on).
    void select(TMainForm& form, std::initializer_list<int> rows) {
        form.grid()->clearSelection();
        form.grid()->selectionModel()->setCurrentIndex(form.model()->index(*rows.begin(), 0),
                                                       QItemSelectionModel::NoUpdate);
        for (int r : rows)
            form.grid()->selectionModel()->select(form.model()->index(r, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // event_num of the journal rows that meet condition, in order.
    std::vector<std::string> eventsWhere(const std::string& condition) {
        db::MySql check;
        db::MySqlResult res;
        std::vector<std::string> out;
        EXPECT_EQ(check.connect(params()), 0u);
        EXPECT_TRUE(check.query(
            "SELECT event_num FROM " + *EventsTable(scratchDb()) + " WHERE " + condition + " ORDER BY event_num", res));
        for (const auto& row : res.rows) out.push_back(row[0] ? *row[0] : "NULL");
        return out;
    }

    // Runs the hidden menu command; act fills the dialog once it is shown and closes it.
    void connectCommand(TMainForm& form, const std::function<void(TMySQLDlg&)>& act) {
        bool shown = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TMySQLDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            shown = true;
            act(*dialog);
        });
        form.MySQLConnectItemClick();
        EXPECT_TRUE(shown);
    }

    testsupport::HomeFolder home_;
    testsupport::RuntimeFolder run_;
    int port_ = 0;
    std::string user_;
};

TEST_F(MainFormDb, DoubleClicksPushTheRowAndLoadTheShiftAndAReasonReachesTheSelectedRows) {
    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("База данных - release 04.11.2019"));
    ASSERT_EQ(form.model()->rowCount(), 2);  // the shift list

    // The first shift: its new-shift row and every row up to the next one.
    select(form, {0});
    form.DBGridEh1DblClick();
    ASSERT_EQ(form.model()->rowCount(), 4);

    testutil::Client client(static_cast<uint16_t>(port_));
    ASSERT_TRUE(testutil::pumpUntil([&] { return form.pushServer()->clients().used() == 1; }));
    select(form, {1});
    form.DBGridEh1DblClick();  // the alarm row: a second EventBook packet after the new-shift row's
    form.KeepAliveTimerTimer();
    ASSERT_TRUE(testutil::pumpUntil([&] {
        const std::string& r = client.received();
        const auto first = r.find("</KavoPlusPacket>");
        return first != std::string::npos && r.find("</KavoPlusPacket>", first + 1) != std::string::npos;
    }));
    EXPECT_TRUE(form.statusPanel0().startsWith(QStringLiteral("iServer: ")));
    EXPECT_TRUE(form.statusPanel0().endsWith(QStringLiteral(" Клиентов: 1")));
    const QStringList packets = QString::fromStdString(text::toUtf8(client.received()))
                                    .split(QStringLiteral("</KavoPlusPacket>\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(packets.size(), 2);
    std::vector<QXmlStreamAttributes> devices, states;
    for (const QString& one : packets) {
        QXmlStreamReader xml(one + QStringLiteral("</KavoPlusPacket>"));
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            if (xml.name() == QStringLiteral("device")) devices.push_back(xml.attributes());
            if (xml.name() == QStringLiteral("state")) states.push_back(xml.attributes());
        }
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    }
    ASSERT_EQ(devices.size(), 2u);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].value(QStringLiteral("id")).toString(), QStringLiteral("902"));
    const QXmlStreamAttributes device = devices[1], state = states[1];
    EXPECT_EQ(device.value(QStringLiteral("name")).toString().toStdString(), "Ворота & <Север>");
    EXPECT_EQ(device.value(QStringLiteral("id")).toString(), QStringLiteral("1"));
    EXPECT_EQ(device.value(QStringLiteral("level")).toString(), QStringLiteral("3"));
    EXPECT_EQ(device.value(QStringLiteral("description")).toString().toStdString(), "у \"реки\"");
    EXPECT_EQ(device.value(QStringLiteral("lat")).toString(), QStringLiteral("55.75000000"));
    EXPECT_EQ(state.value(QStringLiteral("id")).toString(), QStringLiteral("20"));
    EXPECT_EQ(state.value(QStringLiteral("datetime")).toString(), QStringLiteral("2019-11-04 08:01:00"));

    // A reason for three selected rows, in the grid and in the journal; the list learns it.
    auto* reason = form.findChild<QComboBox*>(QStringLiteral("ComboBox2"));
    ASSERT_NE(reason, nullptr);
    reason->setEditText(QStringLiteral("Ветер"));
    select(form, {1, 2, 3});
    form.SpeedButton1Click();
    EXPECT_EQ(form.model()->data(form.model()->index(3, 4), Qt::DisplayRole).toString(), QStringLiteral("Ветер"));
    EXPECT_EQ(form.ReasonList, std::vector<std::string>{"Ветер"});
    db::MySql check;
    ASSERT_EQ(check.connect(params()), 0u);
    db::MySqlResult res;
    ASSERT_TRUE(check.query("SELECT COUNT(*) FROM " + *EventsTable(scratchDb()) + " WHERE comment1 = 'Ветер'", res));
    EXPECT_EQ(*res.rows[0][0], "3");
}

// A reason and then the measures for the same selection: the selection outlives the first
// apply, so the measures reach the same rows (in the grid and in the journal).
TEST_F(MainFormDb, TheSelectionStaysAfterAReasonSoTheMeasuresReachTheSameRows) {
    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    select(form, {0});
    form.DBGridEh1DblClick();  // the first shift: rows 1 to 4
    ASSERT_EQ(form.model()->rowCount(), 4);
    auto* reason = form.findChild<QComboBox*>(QStringLiteral("ComboBox2"));
    auto* measures = form.findChild<QComboBox*>(QStringLiteral("ComboBox3"));
    ASSERT_TRUE(reason && measures);
    select(form, {1, 3});
    reason->setEditText(QStringLiteral("Ветер"));
    form.SpeedButton1Click();
    QApplication::processEvents();
    auto selectedRows = [&] {
        std::set<int> rows;
        for (const QModelIndex& i : form.grid()->selectionModel()->selectedRows()) rows.insert(i.row());
        return rows;
    };
    EXPECT_EQ(selectedRows(), (std::set<int>{1, 3}));
    measures->setEditText(QStringLiteral("Осмотр"));
    form.SpeedButton3Click();
    EXPECT_EQ(selectedRows(), (std::set<int>{1, 3}));
    for (int row : {1, 3}) {
        EXPECT_EQ(form.model()->data(form.model()->index(row, 4), Qt::DisplayRole).toString(), QStringLiteral("Ветер"));
        EXPECT_EQ(form.model()->data(form.model()->index(row, 5), Qt::DisplayRole).toString(), QStringLiteral("Осмотр"));
    }
    EXPECT_TRUE(form.model()->data(form.model()->index(2, 5), Qt::DisplayRole).toString().isEmpty());
    EXPECT_EQ(eventsWhere("comment1 = 'Ветер' AND comment2 = 'Осмотр'"), (std::vector<std::string>{"2", "4"}));
}

// After Ctrl+End at the end of a long list, a new query and a shift load each show their rows
// from the first, which is current, with the scroll bar at the top.
TEST_F(MainFormDb, ANewResultIsShownFromItsFirstRow) {
    db::MySql admin;
    ASSERT_EQ(admin.connect(params()), 0u);
    // 300 more shifts, the last (event 306) holding 200 rows.
    std::string sql = "INSERT INTO " + *EventsTable(scratchDb()) +
                      " (event_num, event_dt, event_code, event_name, dev_type, dev_num1, dev_num2, dev_num3, dev_name)"
                      " VALUES ";
    for (int n = 6; n <= 506; ++n)
        sql += std::string(n == 6 ? "" : ",") + "(" + std::to_string(n) + ",'2019-11-05 08:00:00'," +
               (n <= 306 ? "902,'Новая смена',0" : "20,'Тревога - СРАБОТКА',3") + ",2,5,1,'Ворота')";
    ASSERT_TRUE(admin.execute(sql)) << admin.errorText();

    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    form.resize(900, 600);
    form.show();
    journalviewtest::pump();
    QTableView* grid = form.grid();
    ASSERT_EQ(form.model()->rowCount(), 303);
    const auto ctrlEnd = [&] {
        select(form, {0});  // a row clicked, then Ctrl+End
        QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QApplication::sendEvent(grid, &press);
        journalviewtest::pump();
        ASSERT_EQ(grid->currentIndex().row(), form.model()->rowCount() - 1);
        ASSERT_GT(grid->verticalScrollBar()->value(), 0);
    };
    const auto expectFromFirstRow = [&](int64_t firstEvent, const char* what) {
        journalviewtest::pump();
        EXPECT_EQ(grid->verticalScrollBar()->value(), 0) << what;
        EXPECT_EQ(grid->rowAt(0), 0) << what;
        EXPECT_EQ(grid->currentIndex().row(), 0) << what;
        ASSERT_NE(form.model()->rowAt(0), nullptr);
        EXPECT_EQ(form.model()->rowAt(0)->Ecnt, firstEvent) << what;
    };

    ctrlEnd();
    form.DBGridEh1DblClick();  // the last shift, event 306: its 200 rows
    ASSERT_EQ(form.model()->rowCount(), 200);
    expectFromFirstRow(307, "shift load");

    ctrlEnd();
    form.SelectEvents();  // the shift list again
    ASSERT_EQ(form.model()->rowCount(), 303);
    expectFromFirstRow(1, "query");
}

// Records the wait windows shown while it lives (their captions).
struct WaitWindowsShown : QObject {
    WaitWindowsShown() { QApplication::instance()->installEventFilter(this); }
    ~WaitWindowsShown() override { QApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->objectName() == QStringLiteral("ReadForm"))
            captions.push_back(static_cast<QWidget*>(watched)->windowTitle());
        return false;
    }
    QStringList captions;
};

// A reason while another connection holds the journal locked: the wait window of a query is on
// the screen while the statement waits, and the reason goes in once the lock is released.
TEST_F(MainFormDb, AReasonWaitingForALockedJournalShowsTheWaitWindow) {
    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    form.show();
    select(form, {0});
    form.DBGridEh1DblClick();  // the first shift: rows 1 to 4
    ASSERT_EQ(form.model()->rowCount(), 4);
    select(form, {1});
    form.findChild<QComboBox*>(QStringLiteral("ComboBox2"))->setEditText(QStringLiteral("Ветер"));

    db::MySql locker;
    ASSERT_EQ(locker.connect(params()), 0u);
    ASSERT_TRUE(locker.execute("LOCK TABLES " + *EventsTable(scratchDb()) + " WRITE")) << locker.errorText();
    std::atomic<bool> sawWaitingUpdate{false};
    // Releases the lock once the viewer's statement waits for it (at the latest after a minute).
    std::thread unlocker([&] {
        db::MySql watch;
        if (watch.connect(params()) == 0) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!sawWaitingUpdate && std::chrono::steady_clock::now() < deadline) {
                db::MySqlResult res;
                if (watch.query("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE " +
                                    watch.quote("UPDATE " + *EventsTable(scratchDb()) + " SET comment1%"),
                                res) &&
                    !res.rows.empty() && res.rows[0][0] && *res.rows[0][0] != "0")
                    sawWaitingUpdate = true;
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        locker.execute("UNLOCK TABLES");
    });
    WaitWindowsShown waits;
    form.SpeedButton1Click();
    unlocker.join();
    EXPECT_TRUE(sawWaitingUpdate);
    EXPECT_EQ(waits.captions, QStringList{QString::fromStdString(form.Texts["pfrm_Caption"])});
    EXPECT_EQ(eventsWhere("comment1 = 'Ветер'"), std::vector<std::string>{"2"});
}

// The working table's file overwritten while the window runs: "Выбрать" shows a box naming the
// file and the fault, makes the table again and fills it; the program goes on, and a reason
// added before still reaches comment.lst at the close.
TEST_F(MainFormDb, ADamagedWorkingTableIsMadeAgainAndNothingIsLost) {
    viewertest::RecordedPrompts prompts;
    const ScriptedPrompt& prompt = prompts.prompt;
    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    ASSERT_EQ(form.model()->rowCount(), 2);
    form.show();  // the grid paints too, and meets the damage while the query waits
    auto* reason = form.findChild<QComboBox*>(QStringLiteral("ComboBox2"));
    ASSERT_NE(reason, nullptr);
    form.grid()->clearSelection();
    reason->setEditText(QStringLiteral("Туман"));
    form.SpeedButton1Click();  // no row selected: the text joins the list only
    const std::string file = home_.path + "/AppData/DbTemp.Db";
    {
        std::ofstream damage(file, std::ios::binary | std::ios::trunc);
        damage << std::string(8192, 'x');
    }
    const std::size_t before = prompt.asked().size();

    form.SelectEvents();
    journalviewtest::pump();
    ASSERT_EQ(prompt.asked().size(), before + 1);  // one box for the one fault
    const PromptRequest& box = prompt.asked()[before];
    EXPECT_EQ(box.text.rfind("Ошибка рабочей таблицы " + file + ": ", 0), 0u) << box.text;
    EXPECT_NE(box.text.find("Таблица создана заново."), std::string::npos) << box.text;
    EXPECT_EQ(box.icon, PromptIcon::Error);
    EXPECT_EQ(form.model()->rowCount(), 2);  // the query filled the new table
    select(form, {0});
    form.DBGridEh1DblClick();  // and the table goes on working
    EXPECT_EQ(form.model()->rowCount(), 4);

    EXPECT_TRUE(form.close());
    EXPECT_EQ(testsupport::readFile(home_.path + "/comment.lst"), text::toCp1251("Туман") + "\r\n");
    EXPECT_TRUE(testsupport::readFile(home_.path + "/wardlog.ini").find("MainFormLeft") != std::string::npos);
}

// Every box, with whether a wait window was on the screen when it came (it would hide the box)
// and whether the window's own controls were.
struct BoxesAndWaits : Prompt {
    BoxesAndWaits() { SetPrompt(this); }
    ~BoxesAndWaits() override { SetPrompt(nullptr); }
    PromptButton ask(const PromptRequest& request) override {
        asked.push_back(request);
        bool waiting = false;
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == QStringLiteral("ReadForm") && w->isVisible()) waiting = true;
        waitShown.push_back(waiting);
        controlsShown.push_back(controls && controls->isVisible());
        return PromptButton::Ok;
    }
    QWidget* controls = nullptr;
    std::vector<PromptRequest> asked;
    std::vector<bool> waitShown, controlsShown;
};

// The working table's file overwritten, then the first action: "Выбрать", or a reason for two
// selected rows. Each meets the damage, says so in one box with no wait window over it, makes
// the table again and is carried out: the query fills the new table; the reason reaches the
// journal, and the shift shown is read back with it, the two rows still selected.
TEST_F(MainFormDb, TheFirstActionAfterADamagedWorkingTableIsCarriedOut) {
    BoxesAndWaits boxes;
    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    form.show();
    boxes.controls = form.findChild<QComboBox*>(QStringLiteral("ComboBox2"));
    journalviewtest::pump();
    const std::string file = home_.path + "/AppData/DbTemp.Db";
    const auto damage = [&] {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << std::string(8192, 'x');
    };
    const auto expectOneTableBox = [&](std::size_t before, const char* what) {
        ASSERT_EQ(boxes.asked.size(), before + 1) << what;
        const PromptRequest& box = boxes.asked[before];
        EXPECT_EQ(box.text.rfind("Ошибка рабочей таблицы " + file + ": ", 0), 0u) << box.text;
        EXPECT_NE(box.text.find("Таблица создана заново."), std::string::npos) << box.text;
        EXPECT_FALSE(boxes.waitShown[before]) << what << ": the box came under the wait window";
        EXPECT_TRUE(boxes.controlsShown[before]) << what << ": the window's controls were hidden under the box";
    };

    damage();
    std::size_t before = boxes.asked.size();
    form.SelectEvents();
    journalviewtest::pump();
    expectOneTableBox(before, "query");
    EXPECT_EQ(form.model()->rowCount(), 2);

    select(form, {0});
    form.DBGridEh1DblClick();  // the first shift: rows 1 to 4
    ASSERT_EQ(form.model()->rowCount(), 4);
    select(form, {1, 2});
    form.findChild<QComboBox*>(QStringLiteral("ComboBox2"))->setEditText(QStringLiteral("Ветер"));
    damage();
    before = boxes.asked.size();
    form.SpeedButton1Click();
    journalviewtest::pump();
    expectOneTableBox(before, "reason");
    EXPECT_EQ(eventsWhere("comment1 = 'Ветер'"), (std::vector<std::string>{"2", "3"}));
    ASSERT_EQ(form.model()->rowCount(), 4);
    for (int row : {1, 2})
        EXPECT_EQ(form.model()->data(form.model()->index(row, 4), Qt::DisplayRole).toString(), QStringLiteral("Ветер"));
    std::set<int> selected;
    for (const QModelIndex& i : form.grid()->selectionModel()->selectedRows()) selected.insert(i.row());
    EXPECT_EQ(selected, (std::set<int>{1, 2}));
    EXPECT_TRUE(testsupport::readFile(file).rfind("SQLite format 3", 0) == 0);
}

TEST_F(MainFormDb, ConnectionDialogReconnectsWithItsValuesAndReloadsTheTable) {
    ScriptedPrompt prompt(ScriptedPrompt::OnUnexpected::Record);
    SetPrompt(&prompt);
    struct Restore {
        ~Restore() { SetPrompt(nullptr); }
    } restore;
    const ViewerTexts texts;
    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    ASSERT_EQ(prompt.asked().size(), 1u);
    EXPECT_EQ(prompt.asked()[0].text, texts["InfoStr1"]);
    ASSERT_EQ(form.model()->rowCount(), 2);
    db::MySql admin;
    ASSERT_EQ(admin.connect(params()), 0u);
    ASSERT_TRUE(admin.execute("INSERT INTO " + *EventsTable(scratchDb()) +
                              " (event_num, event_dt, event_code, event_name, dev_type, dev_num1, dev_num2, dev_num3,"
                              " dev_name) VALUES (6,'2019-11-05 08:00:00',902,'Новая смена',0,0,0,0,'')"));

    // Cancel after changing every field: no connect, no box, the settings and the table stay.
    const ViewerSettings before = form.Settings;
    connectCommand(form, [](TMySQLDlg& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), ViewerTexts()["MySQLConnectItemCaption"]);
        d.Edit1->setText(QStringLiteral("192.0.2.1"));
        d.CSpinEdit1->setValue(1);
        d.Edit2->setText(QStringLiteral("x"));
        d.Edit3->setText(QStringLiteral("y"));
        d.Edit4->setText(QStringLiteral("z"));
        d.CancelBtn->click();
    });
    EXPECT_FALSE(form.MySqlDialogAccepted);
    EXPECT_EQ(prompt.asked().size(), 1u);
    EXPECT_EQ(form.Settings.MySqlHost, before.MySqlHost);
    EXPECT_EQ(form.Settings.MySqlPort, before.MySqlPort);
    EXPECT_EQ(form.Settings.MySqlDbName, before.MySqlDbName);
    EXPECT_EQ(form.Settings.MySqlLogin, before.MySqlLogin);
    EXPECT_EQ(form.Settings.MySqlPassword, before.MySqlPassword);
    EXPECT_EQ(form.model()->rowCount(), 2);

    // Ok with the values unchanged: connected again (its box) and the shift list reloaded.
    connectCommand(form, [&](TMySQLDlg& d) {
        EXPECT_EQ(d.Edit3->text().toStdString(), user_);
        EXPECT_EQ(d.CSpinEdit1->value(), server().port);
        d.Button1->click();
    });
    EXPECT_TRUE(form.MySqlDialogAccepted);
    ASSERT_EQ(prompt.asked().size(), 2u);
    EXPECT_EQ(prompt.asked()[1].text, texts["InfoStr1"]);
    EXPECT_EQ(form.model()->rowCount(), 3);

    // A password the server refuses: the failure box, which never shows the password; the rows
    // stay and the typed values are kept for the next statement's reconnect.
    const std::string wrong = "Wr0ng-pass-" + std::to_string(::getpid());
    connectCommand(form, [&](TMySQLDlg& d) {
        d.Edit4->setText(QString::fromStdString(wrong));
        d.Button1->click();
    });
    ASSERT_EQ(prompt.asked().size(), 3u);
    EXPECT_EQ(prompt.asked()[2].text.rfind(texts["InfoStr2"], 0), 0u) << prompt.asked()[2].text;
    for (const PromptRequest& r : prompt.asked()) {
        EXPECT_EQ(r.text.find(wrong), std::string::npos);
        EXPECT_EQ(r.caption.find(wrong), std::string::npos);
    }
    EXPECT_EQ(form.Settings.MySqlPassword, wrong);
    EXPECT_EQ(form.model()->rowCount(), 3);

    // Another database: its own `events` table is the one read.
    const std::string other = "kavox_t_wardlog_other_" + std::to_string(::getpid());
    const std::string otherQuoted = *db::QuoteIdentifier(other);
    ASSERT_TRUE(admin.execute("CREATE DATABASE " + otherQuoted + " CHARACTER SET utf8mb4")) << admin.errorText();
    struct Drop {
        db::MySql& admin;
        std::string name;
        ~Drop() { admin.execute("DROP DATABASE IF EXISTS " + name); }
    } drop{admin, otherQuoted};
    ASSERT_TRUE(admin.execute(*journal::createEventsTableSql(other)));
    ASSERT_TRUE(admin.execute("INSERT INTO " + *EventsTable(other) +
                              " (event_num, event_dt, event_code, event_name, dev_type, dev_num1, dev_num2, dev_num3,"
                              " dev_name) VALUES (1,'2020-01-01 08:00:00',902,'Новая смена',0,0,0,0,'')"));
    ASSERT_TRUE(admin.execute("GRANT ALL ON " + otherQuoted + ".* TO '" + user_ + "'@'127.0.0.1'"));
    connectCommand(form, [&](TMySQLDlg& d) {
        EXPECT_EQ(d.Edit4->text().toStdString(), wrong);  // the dialog shows the values in use
        d.Edit4->clear();
        d.Edit2->setText(QString::fromStdString(other));
        d.Button1->click();
    });
    ASSERT_EQ(prompt.asked().size(), 4u);
    EXPECT_EQ(prompt.asked()[3].text, texts["InfoStr1"]);
    ASSERT_EQ(form.model()->rowCount(), 1);
    EXPECT_EQ(form.model()->data(form.model()->index(0, 1), Qt::DisplayRole).toString(),
              QStringLiteral("2020-01-01 08:00:00"));
}

}  // namespace
