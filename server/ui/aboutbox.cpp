#include "server/ui/aboutbox.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace kavox::server {

namespace {
// The box's places, px: made for a font in which the complex's name fits the labels.
constexpr int kBoxWidthPx = 313, kBoxHeightPx = 156;
constexpr int kBevelWidthPx = 297;
constexpr int kLabelLeftPx = 16, kLabelWidthPx = 281, kLabelHeightPx = 20;
constexpr int kOkLeftPx = 119;
constexpr int kTextSlackPx = 4;  // kept free at the two ends of a centred name
}  // namespace

TAboutDlg::TAboutDlg(QWidget* owner, AboutTexts texts)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      texts_(std::move(texts)) {
    setObjectName("AboutDlg");
    setFixedSize(kBoxWidthPx, kBoxHeightPx);
    bevel_ = new QFrame(this);
    auto* bevel = bevel_;
    bevel->setGeometry(8, 8, kBevelWidthPx, 97);
    bevel->setFrameShape(QFrame::Box);
    bevel->setFrameShadow(QFrame::Sunken);

    QFont bold(QStringLiteral("Microsoft Sans Serif"));
    bold.setPixelSize(13);
    bold.setBold(true);
    StaticText1 = new QLabel(this);
    StaticText1->setObjectName("StaticText1");
    StaticText1->setGeometry(kLabelLeftPx, 32, kLabelWidthPx, kLabelHeightPx);
    StaticText1->setAlignment(Qt::AlignCenter);
    StaticText1->setFont(bold);
    StaticText2 = new QLabel(QStringLiteral(" версия 3.00"), this);
    StaticText2->setObjectName("StaticText2");
    StaticText2->setGeometry(kLabelLeftPx, 64, kLabelWidthPx, kLabelHeightPx);
    StaticText2->setAlignment(Qt::AlignCenter);
    StaticText2->setFont(bold);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setGeometry(kOkLeftPx, 116, 75, 25);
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
    // A name wider than its label in this machine's font widens the box by what it needs, the
    // layout kept: the labels, the bevel and the box grow alike and the button stays centred.
    int needed = 0;
    for (const QLabel* l : {StaticText1, StaticText2})
        needed = std::max(needed, l->fontMetrics().horizontalAdvance(l->text()) + 2 * kTextSlackPx);
    const int grow = std::max(0, needed - kLabelWidthPx);
    setFixedSize(kBoxWidthPx + grow, kBoxHeightPx);
    bevel_->resize(kBevelWidthPx + grow, bevel_->height());
    for (QLabel* l : {StaticText1, StaticText2}) l->resize(kLabelWidthPx + grow, kLabelHeightPx);
    OKBtn->move(kOkLeftPx + grow / 2, OKBtn->y());
}

}  // namespace kavox::server
