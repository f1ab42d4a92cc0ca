// The wait window sits at the centre of its owner: also when the owner, not yet shown, is laid out
// or maximised while the window is up (the server's main window during start-up).
#include "common/ui/readform.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "test_common_readform";
    static char* argv[] = {name, nullptr};
    static QApplication instance(argc, argv);
    return instance;
}

// How far the wait window's centre lies from a point, px (the larger of the two distances).
int offCentre(const QWidget& w, const QPoint& centre) {
    const QPoint d = w.geometry().center() - centre;
    return std::max(std::abs(d.x()), std::abs(d.y()));
}

TEST(ReadForm, StaysCentredOnItsOwnerWhileTheOwnerIsLaidOut) {
    app();
    constexpr int kTolerancePx = 2;  // halves rounded on either side
    QMainWindow owner;
    owner.setGeometry(40, 30, 400, 300);
    kavox::ui::TReadForm wait(&owner);
    wait.setTexts(QStringLiteral("Подождите"), QStringLiteral("Загрузка данных..."));
    wait.showNow();
    EXPECT_EQ(wait.Label1->text(), QStringLiteral("Загрузка данных..."));
    EXPECT_LE(offCentre(wait, QPoint(240, 180)), kTolerancePx) << wait.x() << "," << wait.y();

    // The layout found: the window placed at its stored place while hidden, which no event tells.
    owner.setGeometry(200, 150, 500, 400);
    wait.CentreOnOwner();
    EXPECT_LE(offCentre(wait, owner.geometry().center()), kTolerancePx) << wait.x() << "," << wait.y();

    // No layout stored: the window will open maximised, over the screen's work area.
    owner.setWindowState(owner.windowState() | Qt::WindowMaximized);
    const QPoint screenCentre = owner.screen()->availableGeometry().center();
    EXPECT_LE(offCentre(wait, screenCentre), kTolerancePx) << wait.x() << "," << wait.y();

    // A window of its own placed while shown.
    owner.setWindowState(Qt::WindowNoState);
    owner.show();
    owner.setGeometry(10, 20, 300, 200);
    EXPECT_LE(offCentre(wait, owner.frameGeometry().center()), kTolerancePx) << wait.x() << "," << wait.y();
}

}  // namespace
