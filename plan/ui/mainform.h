// wardmap's window TMainForm: the plan picture with the device icons, the selection frame, the
// status bar and the 100 ms timer. The logic (start-up loading, tick, mouse reports) is
// PlanController's; this class is the board it draws on and the wiring of the window's events.
#pragma once

#include "common/areas/areas.h"
#include "common/sharedarea.h"
#include "plan/plancontroller.h"

#include <QLabel>
#include <QPixmap>
#include <QWidget>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QStatusBar;
class QTimer;

namespace kavox::plan {

class TMainForm;

// An icon: a picture at a place of the panel, sized to its picture. The panel draws its icons
// itself (thousands of child widgets would make every repaint cost the square of their number).
struct PanelIcon : PlanIcon {
    QPixmap pixmap;
    QPoint pos;  // left, top in panel pixels
    bool visible = true;
    QRect rect() const { return QRect(pos, pixmap.size()); }
};

// Panel1: the plan picture stretched over the panel (or the notice that none is loaded) and the
// icons in their order (the last one in front); it takes the mouse for the icons.
class PlanPanel : public QWidget {
public:
    PlanPanel(TMainForm& form, QWidget* parent);
    void setPicture(const QPixmap& picture);
    bool hasPicture() const { return !picture_.isNull(); }

    PanelIcon* iconAt(const QPoint& p) const;       // the front-most visible icon there
    std::vector<std::unique_ptr<PanelIcon>> icons;  // back to front
    PanelIcon* pressed = nullptr;                   // the icon the mouse was pressed on

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    TMainForm& form_;
    QPixmap picture_;
};

// Shape1: the 38 x 38 selection frame, a navy pen of width 3.
class SelectionFrame : public QWidget {
public:
    explicit SelectionFrame(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* e) override;
};

class TMainForm : public QWidget, public PlanBoard {
public:
    static constexpr int kCfgTimerMs = 100;

    TMainForm();
    ~TMainForm() override;

    // FormCreate: layout, the three areas, the view-mode loading, caption, timer. False when an
    // area cannot be had: the box has been shown and the program ends.
    bool FormCreate();

    // The program's folder files.
    static std::string layoutPath();
    void LoadLayout(const std::string& path);
    void SaveLayout(const std::string& path);

    PlanController& controller() { return controller_; }

    // PlanBoard.
    PlanIcon* findIcon(const std::string& name) override;
    PlanIcon* createIcon(const std::string& name, int left, int top, const PictureRef& picture) override;
    void destroyIcon(PlanIcon* icon) override;
    std::vector<PlanIcon*> icons() override;
    void setPicture(PlanIcon* icon, const PictureRef& picture) override;
    void repaint(PlanIcon* icon) override;
    void setIconVisible(PlanIcon* icon, bool visible) override;
    std::pair<int, int> iconPos(PlanIcon* icon) override;
    std::pair<int, int> iconSize(PlanIcon* icon) override;
    void moveIcon(PlanIcon* icon, int left, int top) override;
    void bringToFront(PlanIcon* icon) override;
    void showFrame(int left, int top) override;
    void hideFrame() override;
    bool frameVisible() override;
    std::pair<int, int> panelSize() override;
    bool loadPlanPicture(const std::string& path) override;
    void setStatusText(int panel, const std::string& text) override;
    bool fileExists(const std::string& path) override;
    void closeWindow() override;

    void CfgTimerTimer();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void FormClose();
    QPixmap pictureOf(const PictureRef& picture) const;

    static constexpr const char* kVersionText = "r.12.11.2019";

    PlanController controller_;
    PlanPanel* Panel1 = nullptr;
    SelectionFrame* Shape1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* statusPanels_[3] = {nullptr, nullptr, nullptr};
    QTimer* CfgTimer = nullptr;

    SharedArea CfgMapHandle, PlanMapHandle, OprosMapHandle;
    const areas::TOutObj* CfgMap = nullptr;
    areas::TOutObj* PlanMap = nullptr;
    const areas::TOprosImage* OprosMap = nullptr;

    std::unordered_map<std::string, PanelIcon*> icons_;  // by name
    bool closed_ = false;
};

}  // namespace kavox::plan
