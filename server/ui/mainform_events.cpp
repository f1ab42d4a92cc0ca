// TMainForm, events: the recorder's alarm notices, the About box, and the outside alarm-transfer
// link served on the sound timer's tick.
#include "server/ui/mainform.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "server/ui/aboutbox.h"
#include "server/integration/alarmtransfer.h"
#include "server/ui/msgform.h"

namespace kavox::server {

void TMainForm::ShowEventNotice(const std::string& name, const std::string& text) {
    ShowAlarmNotice(this, startup_.MsgFormTop, QString::fromStdString(name), QString::fromStdString(text));
}

void TMainForm::AboutItemClick() {
    const auto* item = findChild<QAction*>("AboutItem");
    AboutTexts t;
    t.caption = item ? item->text() : QString::fromStdString(LangTexts.AboutItemCaption);
    t.edition = startup_.Edition;
    t.aboutDlgStr1 = QString::fromStdString(LangTexts.AboutDlgStr1);
    t.aboutDlgStr2 = QString::fromStdString(LangTexts.AboutDlgStr2);
    t.aboutDlgStr3 = QString::fromStdString(LangTexts.AboutDlgStr3);
    t.versionText = QString::fromStdString(startup_.VersionText);
    TAboutDlg dlg(this, t);
    dlg.exec();
}

void TMainForm::InstallEventHandlers() {
    // Help menu; its captions come from [MAINFORM] HelpItemsCaption and AboutItemCaption.
    QMenu* help = menuBar()->addMenu(QStringLiteral("Помощь"));
    help->setObjectName("HelpItems");
    QAction* about = help->addAction(QStringLiteral("О программе..."));
    about->setObjectName("AboutItem");
    connect(about, &QAction::triggered, this, [this] { AboutItemClick(); });

    // The alarm-transfer link connects on the sound timer's tick while lines wait.
    connect(SoundTimer, &QTimer::timeout, this, [this] {
        if (!Settings.PindarUse) return;
        if (!PindarClientSocket) {
            PindarClientSocket = new integration::AlarmTransferClient(journal_.PindarQueue, this);
            PindarClientSocket->setTarget(QString::fromStdString(Settings.PindarHost),
                                          static_cast<uint16_t>(Settings.PindarPort));
        }
        PindarClientSocket->kick();
    });
}

}  // namespace kavox::server
