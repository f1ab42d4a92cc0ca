/*
 * Builds a tree of matrix nodes, a status label and a two-row block of camera buttons, and turns
 * mouse and key input into calls on the matrix object. Each tree item carries its node's index in
 * the model, so a selection leads back to the node data handed to the matrix, and a text returned
 * by the matrix goes to the label. Movement is a press and release pair, started either by a
 * button or by a Ctrl key combination. The panel keeps references to the matrix and the model, so
 * both must outlive it.
 */
#include "server/ui/lomarpanel.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kavox::server {

namespace {

using kavox::aux::Ptz;

// The texts are UTF-8 literals, which is why the constructor decodes them with fromUtf8.
struct ButtonSpec {
    Ptz control;
    const char* hint;
    const char* glyph;
};
// SpeedButton1..8 in order.
constexpr std::array<ButtonSpec, 8> kButtons{{{Ptz::Left, "Влево", "◀"},
                                              {Ptz::Right, "Вправо", "▶"},
                                              {Ptz::Up, "Вверх", "▲"},
                                              {Ptz::Down, "Вниз", "▼"},
                                              {Ptz::ZoomIn, "Увеличить", "+"},
                                              {Ptz::ZoomOut, "Уменьшить", "−"},
                                              {Ptz::FocusNear, "Фокус ближе", "F+"},
                                              {Ptz::FocusFar, "Фокус дальше", "F−"}}};

constexpr int kNodeRole = Qt::UserRole;  // index of the node in the model

}  // namespace

LomarPanel::LomarPanel(kavox::aux::LomarMatrix& matrix, const kavox::config::LomarTreeModel& model, QWidget* parent)
    : QGroupBox(QStringLiteral("Lomar"), parent), matrix_(matrix), model_(model) {
    setObjectName("GroupBox7");
    auto* layout = new QVBoxLayout(this);
    LomarTree = new QTreeWidget(this);
    LomarTree->setObjectName("LomarTree");
    LomarTree->setHeaderHidden(true);
    layout->addWidget(LomarTree);
    StaticText15 = new QLabel(this);
    StaticText15->setObjectName("StaticText15");
    layout->addWidget(StaticText15);
    auto* grid = new QGridLayout;
    for (std::size_t i = 0; i < kButtons.size(); ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("SpeedButton%1").arg(i + 1));
        b->setToolTip(QString::fromUtf8(kButtons[i].hint));
        b->setText(QString::fromUtf8(kButtons[i].glyph));
        b->setAutoRaise(false);
        // Copied by value into the press handler, which runs long after this loop has ended.
        const Ptz control = kButtons[i].control;
        // Pressed and released are used instead of clicked, so the matrix learns both when the
        // button goes down and when it comes up.
        connect(b, &QToolButton::pressed, this, [this, control] { matrix_.PtzPress(control); });
        connect(b, &QToolButton::released, this, [this] { matrix_.PtzRelease(); });
        // Four buttons to a row: i = 5 (ZoomOut) gives row 1, column 1.
        grid->addWidget(b, static_cast<int>(i / 4), static_cast<int>(i % 4));
        SpeedButtons[i] = b;
    }
    layout->addLayout(grid);
    connect(LomarTree, &QTreeWidget::itemClicked, this, [this] { LomarTreeClick(); });
    LomarTree->installEventFilter(this);
    rebuild();
}

// Auto-repeat releases are skipped, so holding a key selects once, when it is let go. The event is
// still passed on to the base class.
bool LomarPanel::eventFilter(QObject* watched, QEvent* event) {
    // LomarTreeKeyUp: a key released in the tree does what a click does.
    if (watched == LomarTree && event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
        LomarTreeClick();
    return QGroupBox::eventFilter(watched, event);
}

// Items are collected in model order, so a parent index finds its item only when the parent comes
// earlier in the list. Node 3 with parent 5 would become a top-level item, as would one with a
// negative parent.
void LomarPanel::rebuild() {
    LomarTree->clear();
    std::vector<QTreeWidgetItem*> items;
    for (std::size_t i = 0; i < model_.nodes.size(); ++i) {
        const auto& n = model_.nodes[i];
        QTreeWidgetItem* item = n.parent >= 0 && n.parent < static_cast<int>(items.size())
                                    ? new QTreeWidgetItem(items[static_cast<std::size_t>(n.parent)])
                                    : new QTreeWidgetItem(LomarTree);
        item->setText(0, QString::fromStdString(n.text));
        item->setData(0, kNodeRole, static_cast<int>(i));
        items.push_back(item);
    }
    LomarTree->expandAll();
    // Setting the current item does not emit itemClicked, so the matrix is not told of this
    // initial selection.
    if (model_.selected >= 0 && model_.selected < static_cast<int>(items.size()))
        LomarTree->setCurrentItem(items[static_cast<std::size_t>(model_.selected)]);
}

void LomarPanel::LomarTreeClick() {
    QTreeWidgetItem* item = LomarTree->currentItem();
    if (!item) return;
    const int i = item->data(0, kNodeRole).toInt();
    // The stored index dates from the last rebuild, so it is checked against the model's present
    // size.
    if (i < 0 || i >= static_cast<int>(model_.nodes.size())) return;
    if (const auto text = matrix_.LomarTreeClick(&model_.nodes[static_cast<std::size_t>(i)].data))
        StaticText15->setText(QString::fromStdString(*text));
}

// Leaves control unset when it returns false, so callers must test the result first.
bool LomarPanel::ptzOfKey(int key, Ptz& control) {
    switch (key) {
        case Qt::Key_Left:
            control = Ptz::Left;
            return true;
        case Qt::Key_Right:
            control = Ptz::Right;
            return true;
        case Qt::Key_Up:
            control = Ptz::Up;
            return true;
        case Qt::Key_Down:
            control = Ptz::Down;
            return true;
        case Qt::Key_Home:
            control = Ptz::ZoomIn;
            return true;
        case Qt::Key_End:
            control = Ptz::ZoomOut;
            return true;
        case Qt::Key_PageUp:
            control = Ptz::FocusNear;
            return true;
        case Qt::Key_PageDown:
            control = Ptz::FocusFar;
            return true;
        default:
            return false;
    }
}

bool LomarPanel::keyDown(int key, Qt::KeyboardModifiers modifiers) {
    // Ctrl's own key press is ignored here, otherwise it would reach PtzOtherKey below.
    if (!(modifiers & Qt::ControlModifier) || key == Qt::Key_Control) return false;
    Ptz control;
    if (ptzOfKey(key, control)) {
        matrix_.PtzPress(control);
        return true;
    }
    matrix_.PtzOtherKey();
    return false;
}

void LomarPanel::keyUp() {
    matrix_.PtzRelease();
}

}  // namespace kavox::server
