// The video-matrix group box of the main window ("Lomar", GroupBox7): the matrix tree LomarTree
// (monitors and their cameras), the status field StaticText15 and the eight pan-tilt-zoom buttons
// SpeedButton1..8. Clicks, presses and releases go to the matrix logic; the window passes its keys
// here (Ctrl + arrows, Home, End, Page Up, Page Down move the selected camera).
#pragma once

#include "server/aux/lomarmatrix.h"
#include "server/config/objecttree.h"

#include <QGroupBox>

#include <array>

class QLabel;
class QToolButton;
class QTreeWidget;

namespace kavox::server {

class LomarPanel : public QGroupBox {
    Q_OBJECT

public:
    LomarPanel(kavox::aux::LomarMatrix& matrix, const kavox::config::LomarTreeModel& model, QWidget* parent = nullptr);

    // The tree built anew from the model (the loader's monitors and cameras).
    void rebuild();
    // A key of the window pressed / released (the window previews every key). keyDown is true for
    // a movement key with Ctrl, which the other controls then do not see (the tree would move
    // its selection).
    bool keyDown(int key, Qt::KeyboardModifiers modifiers);
    void keyUp();
    // The movement control of a key with Ctrl held; false for a key outside the eight.
    static bool ptzOfKey(int key, kavox::aux::Ptz& control);

    QTreeWidget* tree() const { return LomarTree; }
    QLabel* status() const { return StaticText15; }
    QToolButton* button(int i) const { return SpeedButtons[static_cast<std::size_t>(i)]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LomarTreeClick();

    kavox::aux::LomarMatrix& matrix_;
    const kavox::config::LomarTreeModel& model_;
    QTreeWidget* LomarTree = nullptr;
    QLabel* StaticText15 = nullptr;
    std::array<QToolButton*, 8> SpeedButtons{};
};

}  // namespace kavox::server
