#include "server/ui/msgform.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

#include "common/ui/keepinview.h"
#include "server/journal/recorder.h"

namespace kavox::server {

TMsgForm::TMsgForm(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("MsgForm");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Внимание!"));
    setFixedSize(kWidthPx, kHeightPx);
    QFont f(QStringLiteral("Microsoft Sans Serif"));
    f.setPixelSize(13);
    setFont(f);

    StaticText2 = new QLabel(this);
    StaticText2->setObjectName("StaticText2");
    StaticText2->setGeometry(8, 16, 377, 20);
    StaticText2->setAlignment(Qt::AlignCenter);
    QFont underlined = f;
    underlined.setUnderline(true);
    StaticText2->setFont(underlined);

    StaticText1 = new QLabel(this);
    StaticText1->setObjectName("StaticText1");
    StaticText1->setGeometry(8, 48, 377, 20);
    StaticText1->setAlignment(Qt::AlignCenter);
    StaticText1->setStyleSheet(QStringLiteral("color: red;"));

    Button1 = new QPushButton(QStringLiteral("Принять"), this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(158, 80, 75, 25);
    connect(Button1, &QPushButton::clicked, this, &TMsgForm::Button1Click);

    // An alarm the operator has not accepted must stay in sight: the window manager is asked for
    // no minimise, close box or resizing (a close box drawn anyway is refused by closeEvent); the
    // notice is brought back at once where a window manager minimises it anyway.
    ui::HeldWindowActions actions;
    actions.toolbarType = true;
    ui::HoldWindowInView(this, actions);
}

void TMsgForm::Button1Click() {
    accepted_ = true;
    close();
}

void TMsgForm::closeEvent(QCloseEvent* event) {
    if (accepted_)
        event->accept();
    else
        event->ignore();
}

TMsgForm* ShowAlarmNotice(QWidget* mainWindow, int& msgFormTop, const QString& objectName, const QString& eventText) {
    auto* f = new TMsgForm(mainWindow);
    const QRect m = mainWindow->frameGeometry();
    const journal::PopupPlace p =
        journal::placePopup(m.left(), m.top(), m.width(), m.height(), f->width(), f->height(), msgFormTop);
    f->move(p.left, p.top);
    f->StaticText2->setText(objectName);
    f->StaticText1->setText(eventText);
    f->show();
    return f;
}

}  // namespace kavox::server
