// wardlog's database connection dialog offscreen: filled from the settings with the texts of
// lang1.ini, the password masked with "*", Escape and Cancel change nothing, Ok writes back every
// field as typed, the port stays within 1 to 9999 however it is entered (a configured port above
// that is kept).
#include "common/cp1251.h"
#include "common/inifile.h"
#include "common/lang/langfile.h"
#include "journal/ui/mysqldlg.h"
#include "tests/server/journalview/guitestutil.h"
#include "tests/support/tempfolder.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

using namespace kavox;
using namespace kavox::wardlog;

namespace {

void key(QWidget* w, int k, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

void type(QWidget* w, const QString& text) {
    for (const QChar c : text)
        key(w, c.unicode(), QString(c));
}

ViewerSettings someSettings() {
    ViewerSettings s;
    s.MySqlHost = "db.local";
    s.MySqlPort = 3307;
    s.MySqlDbName = "kavo_db2";
    s.MySqlLogin = "оператор";
    s.MySqlPassword = "s3cr'et";
    return s;
}

TEST(MySqlDialog, FilledFromTheSettingsPasswordMaskedAndCancelChangesNothing) {
    journalviewtest::app();
    testsupport::TempFolder folder("wardlog-dlg");
    ASSERT_TRUE(writeFileAtomic(folder.path + "/lang1.ini", text::toCp1251("[DB]\r\nInfoStr25=Хост\r\n")));
    lang::LangFile lang;
    lang.open(folder.path + "/lang1.ini");
    ViewerTexts texts;
    texts.read(lang);

    for (const char* how : {"Escape", "Cancel"}) {
        SCOPED_TRACE(how);
        ViewerSettings settings = someSettings();
        bool accepted = false;
        TMySQLDlg dlg(settings, accepted, texts, QStringLiteral("Подключение к БД"));
        dlg.show();
        journalviewtest::pump();
        EXPECT_EQ(dlg.objectName(), QStringLiteral("MySQLDlg"));
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Подключение к БД"));
        EXPECT_EQ(dlg.size(), QSize(TMySQLDlg::kClientWidthPx, TMySQLDlg::kClientHeightPx));
        EXPECT_EQ(dlg.Label1->text(), QStringLiteral("Хост"));  // from the file
        EXPECT_EQ(dlg.Label2->text(), QStringLiteral("Порт"));  // defaults
        EXPECT_EQ(dlg.Label3->text(), QStringLiteral("База данных"));
        EXPECT_EQ(dlg.Label4->text(), QStringLiteral("Логин"));
        EXPECT_EQ(dlg.Label5->text(), QStringLiteral("Пароль"));
        EXPECT_EQ(dlg.Button1->text(), QStringLiteral("Ok"));
        EXPECT_EQ(dlg.CancelBtn->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(dlg.Edit1->text(), QStringLiteral("db.local"));
        EXPECT_EQ(dlg.CSpinEdit1->value(), 3307);
        EXPECT_EQ(dlg.Edit2->text(), QStringLiteral("kavo_db2"));
        EXPECT_EQ(dlg.Edit3->text(), QStringLiteral("оператор"));
        EXPECT_EQ(dlg.Edit4->text(), QStringLiteral("s3cr'et"));
        // What the field shows: a row of "*", one a character; the text cannot be copied out.
        EXPECT_EQ(dlg.Edit4->echoMode(), QLineEdit::Password);
        EXPECT_EQ(dlg.Edit4->displayText(), QStringLiteral("*******"));
        const QString shots = QStringLiteral(KAVOX_TEST_BIN_DIR "/../journal-report");
        QDir().mkpath(shots);
        EXPECT_TRUE(dlg.grab().save(shots + QStringLiteral("/mysqldlg.png")));  // for looking at

        dlg.Edit1->setText(QStringLiteral("other"));
        dlg.CSpinEdit1->setValue(1);
        dlg.Edit2->setText(QStringLiteral("x"));
        dlg.Edit3->setText(QStringLiteral("y"));
        dlg.Edit4->setFocus();
        dlg.Edit4->selectAll();
        type(dlg.Edit4, QStringLiteral("zz"));
        EXPECT_EQ(dlg.Edit4->displayText(), QStringLiteral("**"));
        if (std::string(how) == "Escape")
            key(&dlg, Qt::Key_Escape);
        else
            dlg.CancelBtn->click();
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_FALSE(accepted);
        const ViewerSettings before = someSettings();
        EXPECT_EQ(settings.MySqlHost, before.MySqlHost);
        EXPECT_EQ(settings.MySqlPort, before.MySqlPort);
        EXPECT_EQ(settings.MySqlDbName, before.MySqlDbName);
        EXPECT_EQ(settings.MySqlLogin, before.MySqlLogin);
        EXPECT_EQ(settings.MySqlPassword, before.MySqlPassword);
    }
}

TEST(MySqlDialog, OkWritesEveryFieldBackAsTyped) {
    journalviewtest::app();
    ViewerSettings settings = someSettings();
    bool accepted = false;
    TMySQLDlg dlg(settings, accepted, ViewerTexts(), QStringLiteral("c"));
    dlg.show();
    journalviewtest::pump();
    dlg.Edit1->clear();  // an empty host goes through unchecked
    dlg.CSpinEdit1->setValue(1234);
    dlg.Edit2->setText(QStringLiteral(" kavo_db1 "));
    dlg.Edit3->setText(QStringLiteral("Пётр"));
    dlg.Edit4->setFocus();
    dlg.Edit4->selectAll();
    type(dlg.Edit4, QStringLiteral("p@ss \"w\" ё"));
    dlg.Button1->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(settings.MySqlHost, "");
    EXPECT_EQ(settings.MySqlPort, 1234);
    EXPECT_EQ(settings.MySqlDbName, " kavo_db1 ");
    EXPECT_EQ(settings.MySqlLogin, "Пётр");
    EXPECT_EQ(settings.MySqlPassword, "p@ss \"w\" ё");
}

TEST(MySqlDialog, PortStaysWithinOneAndNineThousandNineHundredNinetyNineOrTheConfiguredPort) {
    journalviewtest::app();
    struct Case {
        int settings;   // the value the dialog is filled with
        QString typed;  // typed over the whole field ("" for none)
        int steps;      // up (+) or down (-) arrow presses afterwards
        int expected;
    } cases[] = {
        {3306, {}, 0, 3306},
        {0, {}, 0, 1},          // no port read yet
        {70000, {}, 0, 65535},  // beyond any TCP port
        {54657, {}, 0, 54657},  // a configured port above 9999 is kept
        {54657, {}, +1, 54657},
        {54657, QStringLiteral("60000"), 0, 6000},
        {9999, {}, +3, 9999},                      // the up button stops at the top
        {1, {}, -3, 1},                            // the down button at the bottom
        {3306, QStringLiteral("12345"), 0, 1234},  // a fifth digit is refused
        {3306, QStringLiteral("0"), 0, 3306},      // 0 is never taken
        {3306, QStringLiteral("80"), 0, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " from " + std::to_string(c.settings));
        ViewerSettings settings = someSettings();
        settings.MySqlPort = c.settings;
        bool accepted = false;
        TMySQLDlg dlg(settings, accepted, ViewerTexts(), QStringLiteral("c"));
        dlg.show();
        journalviewtest::pump();
        dlg.CSpinEdit1->setFocus();
        if (!c.typed.isEmpty()) {
            dlg.CSpinEdit1->selectAll();
            type(dlg.CSpinEdit1, c.typed);
        }
        for (int i = 0; i < std::abs(c.steps); ++i)
            key(dlg.CSpinEdit1, c.steps > 0 ? Qt::Key_Up : Qt::Key_Down);
        dlg.Button1->click();  // taking the value ends the editing as leaving the field does
        EXPECT_TRUE(accepted);
        EXPECT_EQ(settings.MySqlPort, c.expected);
    }
}

}  // namespace
