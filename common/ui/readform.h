// The wait window TReadForm: a small fixed window with one bold label, shown centred on its owner
// while a program works without serving window messages (start-up, shut-down, restores). The
// program sets its caption and label text; show() repaints it at once.
#pragma once

#include <QWidget>

class QLabel;

namespace kavox::ui {

class TReadForm : public QWidget {
public:
    // Client area 265 x 49 pixels; label at 8,16, 234 x 12 pixels.
    explicit TReadForm(QWidget* owner);
    void setTexts(const QString& caption, const QString& label);
    // Shows the window centred on the owner and paints it on the screen now, before the caller's
    // work blocks (events other than the user's are served meanwhile, up to 2 s).
    void showNow();
    QLabel* Label1 = nullptr;
};

}  // namespace kavox::ui
