#include "server/ui/aboutbox.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace kavox::server {

TAboutDlg::TAboutDlg(QWidget* owner, AboutTexts texts)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      texts_(std::move(texts)) {
    setObjectName("AboutDlg");
    setFixedSize(313, 156);
    auto* bevel = new QFrame(this);
    bevel->setGeometry(8, 8, 297, 97);
    bevel->setFrameShape(QFrame::Box);
    bevel->setFrameShadow(QFrame::Sunken);

    QFont bold(QStringLiteral("Microsoft Sans Serif"));
    bold.setPixelSize(13);
    bold.setBold(true);
    StaticText1 = new QLabel(this);
    StaticText1->setObjectName("StaticText1");
    StaticText1->setGeometry(16, 32, 281, 20);
    StaticText1->setAlignment(Qt::AlignCenter);
    StaticText1->setFont(bold);
    StaticText2 = new QLabel(QStringLiteral(" версия 3.00"), this);
    StaticText2->setObjectName("StaticText2");
    StaticText2->setGeometry(16, 64, 281, 20);
    StaticText2->setAlignment(Qt::AlignCenter);
    StaticText2->setFont(bold);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setGeometry(119, 116, 75, 25);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(1); });
    FormCreate();
}

void TAboutDlg::FormCreate() {
    setWindowTitle(texts_.caption);
    if (texts_.edition == 1)
        StaticText1->setText(texts_.aboutDlgStr1);
    else if (texts_.edition == 2)
        StaticText1->setText(texts_.aboutDlgStr2);
    else
        StaticText1->setText(texts_.aboutDlgStr3);
    StaticText2->setText(texts_.versionText);
}

}  // namespace kavox::server
