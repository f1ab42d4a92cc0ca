/*
 * Runs two of the server's Qt windows in the test process: alarm notices laid over a parent
 * window, and the about box. One shared QApplication must exist before a widget is made, so both
 * tests call app() first. The notice test follows a pair of notices from placement to a refused
 * close and then deletion, while the about test builds one dialog per edition number and reads its
 * labels.
 */
#include "server/ui/aboutbox.h"
#include "server/ui/msgform.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

using namespace kavox::server;

namespace {
// Made at the first call and never deleted. argc and argv are static because QApplication keeps
// referring to them for its whole life.
QApplication* app() {
    static int argc = 1;
    static char arg0[] = "test";
    static char* argv[] = {arg0, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return a;
}
}  // namespace

TEST(MsgForm, NoticesStepDownStayOnTopAndCloseOnlyWithAccept) {
    app();
    QWidget main;
    main.setGeometry(100, 100, 1000, 600);
    main.show();
    int top = main.frameGeometry().top() + 50;
    QPointer<TMsgForm> first = ShowAlarmNotice(&main, top, "Вход 2", "Тревога - СРАБОТКА");
    QPointer<TMsgForm> second = ShowAlarmNotice(&main, top, "Вход 3", "Норма");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->StaticText2->text(), "Вход 2");
    EXPECT_EQ(first->StaticText1->text(), "Тревога - СРАБОТКА");
    EXPECT_EQ(second->y() - first->y(), 50);
    EXPECT_EQ(second->x(), first->x());
    EXPECT_TRUE(first->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(first->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(first->size(), QSize(407, 153));
    EXPECT_EQ(first->windowTitle(), "Внимание!");
    // Closing other than with the button is refused.
    first->close();
    EXPECT_TRUE(first->isVisible());
    // "Принять" closes and deletes the window.
    first->Button1->click();
    // No event loop runs here, so a deferred delete would stay queued and first would not become
    // null; this delivers it by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_FALSE(second.isNull());
}

TEST(AboutBox, NamesTheComplexByEdition) {
    app();
    // Edition 2 selects the fourth text, 1 the third and 0 the fifth.
    AboutTexts t{"О программе...", 2, "Комплекс сигнализационный Ranvel-12", "Комплекс Lomar-М-Ulmen", "Kavo+",
                 "r.05.12.2019"};
    TAboutDlg lomar(nullptr, t);
    EXPECT_EQ(lomar.StaticText1->text(), "Комплекс Lomar-М-Ulmen");
    EXPECT_EQ(lomar.StaticText2->text(), "r.05.12.2019");
    EXPECT_EQ(lomar.windowTitle(), "О программе...");
    t.edition = 0;
    TAboutDlg base(nullptr, t);
    EXPECT_EQ(base.StaticText1->text(), "Kavo+");
    t.edition = 1;
    EXPECT_EQ(TAboutDlg(nullptr, t).StaticText1->text(), "Комплекс сигнализационный Ranvel-12");
    base.show();
    base.OKBtn->click();
    EXPECT_EQ(base.result(), 1);
}
