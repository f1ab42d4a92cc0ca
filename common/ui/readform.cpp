#include "common/ui/readform.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QElapsedTimer>
#include <QFont>
#include <QLabel>
#include <QWindow>

namespace kavox::ui {

namespace {
constexpr int kExposeWaitMs = 2000;  // at most, for the window manager to map the window
}  // namespace

TReadForm::TReadForm(QWidget* owner) : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("ReadForm");
    setFixedSize(265, 49);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(8, 16, 234, 12);
    QFont f = Label1->font();
    f.setBold(true);
    f.setPixelSize(11);
    Label1->setFont(f);
    setWindowTitle(QStringLiteral("Подождите..."));
    Label1->setText(QStringLiteral("Восстановление из резервной копии..."));
    if (owner) owner->installEventFilter(this);
}

void TReadForm::CentreOnOwner() {
    const QWidget* o = parentWidget();
    if (!o) return;
    QRect area = o->isVisible() ? o->frameGeometry() : o->geometry();
    // A main window maximised before it is first shown has no geometry of its own yet: it will
    // fill its screen's work area.
    if (!o->isVisible() && (o->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) && o->screen())
        area = (o->windowState() & Qt::WindowFullScreen) ? o->screen()->geometry() : o->screen()->availableGeometry();
    const QSize own = isVisible() ? frameGeometry().size() : size();
    move(area.center() - QPoint(own.width() / 2, own.height() / 2));
}

bool TReadForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::WindowStateChange:
            case QEvent::Show:
                if (isVisible()) CentreOnOwner();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TReadForm::setTexts(const QString& caption, const QString& label) {
    setWindowTitle(caption);
    Label1->setText(label);
}

void TReadForm::showNow() {
    CentreOnOwner();
    show();
    // A window manager maps the window a moment after show(); what is painted before that never
    // reaches the screen. Events other than the user's are served until the window is exposed.
    QElapsedTimer waited;
    waited.start();
    while (!(windowHandle() && windowHandle()->isExposed()) && waited.elapsed() < kExposeWaitMs)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    repaint();
    // Hands the painted picture to the display before the caller blocks.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace kavox::ui
