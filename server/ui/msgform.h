// The alarm notice window: a small stay-on-top window with the object's name and the event's
// text, shown without waiting; the operator acknowledges it with its only button "Принять". The
// window is deleted when closed, so weeks of notices never pile up hidden windows. It cannot be
// minimised: a notice minimised by the window manager comes back at once, on top.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace kavox::server {

class TMsgForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidthPx = 407;
    static constexpr int kHeightPx = 153;

    explicit TMsgForm(QWidget* owner);

    QLabel* StaticText1;   // the event's text (red)
    QLabel* StaticText2;   // the object's name (underlined)
    QPushButton* Button1;  // "Принять"

    void Button1Click();

protected:
    // Only "Принять" closes the window.
    void closeEvent(QCloseEvent* event) override;

private:
    bool accepted_ = false;
};

// Opens a notice for an event: owned by mainWindow, its left edge 50 px in from the main
// window's right edge, each notice 50 px below the last (msgFormTop, the top edge of the last
// notice, is updated), starting again at the main window's top + 50 near its bottom. The upper
// line shows the object's name, the lower one the event's text. Shown without waiting; the
// window deletes itself when the operator accepts it.
TMsgForm* ShowAlarmNotice(QWidget* mainWindow, int& msgFormTop, const QString& objectName, const QString& eventText);

}  // namespace kavox::server
