// The plan window's logic without widgets: start-up loading, the 100 ms tick (mailbox
// interpreter of the edit mode, state rendering and blinking of the view mode, closing), the
// rescale after a resize, and the mouse reports. The window implements PlanBoard (icons, frame,
// status bar, plan picture); tests implement it in memory.
//
// One thread: the tick and the mouse events run on the window's thread. The areas are shared with
// the partner process without a lock; each tick acts on what it reads at that moment.
#pragma once

#include "common/areas/areas.h"
#include "plan/planmodel.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kavox::plan {

// A picture for an icon: the file when not empty, else list picture index (kNoPicture: an empty
// 32 x 32 picture).
struct PictureRef {
    std::string file;
    int index = kNoPicture;
    bool operator==(const PictureRef&) const = default;
};

// An icon on the plan; the board's icons derive from it.
struct PlanIcon {
    virtual ~PlanIcon() = default;
    std::string name;  // "img_..."; the icon's identity in both mailboxes
    int tag = 0;       // 1 while the icon blinks
};

// What the logic needs of the window.
class PlanBoard {
public:
    virtual ~PlanBoard() = default;
    // Icons.
    virtual PlanIcon* findIcon(const std::string& name) = 0;
    // A new icon at left, top (panel pixels): sized to its picture, visible, answering the mouse.
    virtual PlanIcon* createIcon(const std::string& name, int left, int top, const PictureRef& picture) = 0;
    virtual void destroyIcon(PlanIcon* icon) = 0;
    virtual std::vector<PlanIcon*> icons() = 0;  // every icon
    virtual void setPicture(PlanIcon* icon, const PictureRef& picture) = 0;
    virtual void repaint(PlanIcon* icon) = 0;
    virtual void setIconVisible(PlanIcon* icon, bool visible) = 0;
    virtual std::pair<int, int> iconPos(PlanIcon* icon) = 0;   // left, top
    virtual std::pair<int, int> iconSize(PlanIcon* icon) = 0;  // width, height
    virtual void moveIcon(PlanIcon* icon, int left, int top) = 0;
    virtual void bringToFront(PlanIcon* icon) = 0;
    // The selection frame (38 x 38, drawn 3 pixels up and left of the icon).
    virtual void showFrame(int left, int top) = 0;
    virtual void hideFrame() = 0;
    virtual bool frameVisible() = 0;
    // The panel, the plan picture and the status bar.
    virtual std::pair<int, int> panelSize() = 0;
    // Loads the plan picture; false when the file is no picture (the panel then shows none).
    virtual bool loadPlanPicture(const std::string& path) = 0;
    virtual void setStatusText(int panel, const std::string& text) = 0;
    virtual bool fileExists(const std::string& path) = 0;
    // Closes the window, which ends the program.
    virtual void closeWindow() = 0;
};

class PlanController {
public:
    // configPath: kavox.ini of the program folder.
    PlanController(PlanBoard& board, std::string configPath);

    // The mapped areas (state image and Cfg read only, Plan written).
    void attach(const areas::TOprosImage* image, const areas::TOutObj* cfg, areas::TOutObj* plan);

    // The view-mode part of the start-up: when the server is up, loads the plan picture of the
    // state image (when its file exists) and the configured objects. True when the server was up.
    bool startUp();

    // LoadPlanObjects: reads the objects of the configuration file, creates the icons not shown yet
    // and adds to the plan model.
    void loadPlanObjects(const std::string& path);
    // The same over a configuration already read.
    void loadObjects(const PlanConfig& cfg);

    // CfgTimerTimer, every 100 ms.
    void tick();

    // Panel1Resize: the icons follow at the next tick.
    void panelResized(int width, int height);

    // Mouse events of an icon; x, y inside the icon.
    void mouseDown(PlanIcon* icon, bool leftButton, int x, int y);
    void mouseMove(PlanIcon* icon, int x, int y);
    void mouseUp(PlanIcon* icon);

    const PlanModel& model() const { return model_; }
    int ulmenVersion() const { return UlmenVersion_; }
    const std::string& planFile() const { return PlanFile_; }
    bool closed() const { return closed_; }

private:
    struct BlockEntry {
        TDarvoSd* sd;
        int16_t ch, bl, index;  // index: input 0..8 or output 0..2
        int8_t group;           // 0 input, 1 first output group, 2 second output group
    };
    struct LineEntry {
        TDd* dd;
        const TKavo_KoncentratorDev* dev;
        int16_t line, address, element;
    };

    void editTick();
    void viewTick();
    void rescale();
    void renderBlockLines(bool reset);
    void renderLineDevices(bool reset);
    void blink();
    void rebuildWalk();
    void showSlot(PlanIcon* icon, const PictureSlots& slots, int slot);
    std::string blockIconName(const BlockEntry& e) const;
    std::string lineIconName(const LineEntry& e) const;
    void frameAround(PlanIcon* icon);

    PlanBoard& board_;
    std::string configPath_;
    const areas::TOprosImage* image_ = nullptr;
    const areas::TOutObj* cfg_ = nullptr;
    areas::TOutObj* plan_ = nullptr;

    PlanModel model_;
    int UlmenVersion_ = 2;                          // [ULMEN] Version of the last load
    std::string PlanFile_;                          // plan picture now shown; empty when none
    int BlinkCounter_ = 0;                          // view-mode ticks, 0..4
    bool BlinkPhase_ = false;                       // visibility of blinking icons at the next blink step
    double ScaleX_ = 0, ScaleY_ = 0;                // size ratios of the last panel resize
    int PrevPanelWidth_ = 0, PrevPanelHeight_ = 0;  // panel size at the last rescale, pixels
    bool RescalePending_ = false;
    int templatePicture_ = kNoPicture;  // list picture the template image holds
    bool Dragging_ = false;
    int DragStartX_ = 0, DragStartY_ = 0;  // mouse position inside the icon at the press
    bool closed_ = false;

    uint64_t walkGeneration_ = ~uint64_t{0};  // model generation the walk lists were built for
    std::vector<BlockEntry> blockWalk_;       // present block-line elements in walk order
    std::vector<LineEntry> lineWalk_;         // present line-device elements in walk order
};

}  // namespace kavox::plan
