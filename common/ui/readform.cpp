#include "common/ui/readform.h"

#include <QFont>
#include <QLabel>

namespace kavox::ui {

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
}

void TReadForm::setTexts(const QString& caption, const QString& label) {
    setWindowTitle(caption);
    Label1->setText(label);
}

void TReadForm::showNow() {
    if (QWidget* o = parentWidget()) {
        const QRect r = o->geometry();
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    repaint();
}

}  // namespace kavox::ui
