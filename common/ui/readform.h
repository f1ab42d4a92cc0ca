// The wait window TReadForm: a small fixed window with one bold label, shown centred on its owner
// while a program works without serving window messages (start-up, shut-down, restores). The
// program sets its caption and label text; show() repaints it at once. It stays centred when the
// owner is placed or maximised while it is up (a main window laid out during start-up, before it
// is first shown).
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
    // Centres the window on its owner again: for an owner placed while hidden, which tells no one
    // (a maximised owner and an owner on the screen are followed by the window itself).
    void CentreOnOwner();
    QLabel* Label1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

};

}  // namespace kavox::ui
