// The diagnostics image panel (GroupBox4) as a model: labels, indicator images and value boxes at
// fixed pixel positions, laid out per family, and the fillers that draw an element only when its
// value or the device state differs from what the snapshot remembers.
#pragma once

#include "server/diag/diaggrid.h"
#include "server/tables/kavosys.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kavox::diag {

// Panel layout kinds.
inline constexpr int kPanelFjorn = 8;
inline constexpr int kPanelGulen = 9;
inline constexpr int kPanelPelta = 91;
inline constexpr int kPanelConcentrator = 2;
inline constexpr int kPanelHodan = 6;
inline constexpr int kPanelUlmen = 33;

inline constexpr int kPanelWidthPx = 700;
inline constexpr int kPanelHeightPx = 1000;

// The nine indicator pictures (16 x 16): what each looks like. mark is the character drawn in the
// tile's middle, 0 for a plain tile.
enum Picture : int {
    kPicUnknown = 0,   // grey with "?"
    kPicAbsent = 1,    // green with "0"
    kPicOn = 2,        // green with "1": mode on, synchronised
    kPicDk = 3,        // yellow with "1": remote test present
    kPicAlarm = 4,     // red with "1": trigger, alarm, tamper
    kPicOff = 5,       // dark grey: mode or channel off
    kPicQuiet = 6,     // plain green: input or output quiet
    kPicActive = 7,    // plain red: input or output active
    kPicSpare = 8,     // plain yellow
};
inline constexpr int kPictureCount = 9;
inline constexpr int kPicturePx = 16;
struct PictureLook {
    Rgb fill;
    char mark;
};
PictureLook pictureLook(int picture);

enum class ItemKind { Label, Image, Value };

struct PanelItem {
    std::string name;  // Label1, Image1, StaticText2, ...
    ItemKind kind = ItemKind::Label;
    int x = 0, y = 0, w = 0, h = 0;
    bool visible = false;
    std::string text;  // labels and value boxes
    int picture = kPicUnknown;  // images
    int draws = 0;     // how often a filler drew this item (images and value boxes)
};

class DiagPanel {
public:
    DiagPanel();

    // Clears the panel and lays it out for one family (steps after the grid's layout): every
    // item hidden with picture 0 and "???" (StaticText11 keeps its text), then the family's items
    // placed, captioned and shown. Unknown kinds leave the empty panel under "Диагностика".
    void layout(int kind);

    PanelItem* item(std::string_view name);
    const PanelItem* item(std::string_view name) const;
    const std::vector<PanelItem>& items() const { return items_; }
    const std::string& caption() const { return caption_; }
    int layouts() const { return layouts_; }  // layouts made since the start
    uint64_t revision() const { return revision_; }

    // Draws an element: picture into image (none when image is 0), text into value box valueNo.
    void draw(int image, int valueNo, int picture, const std::string& text);
    void text(int valueNo, const std::string& text);

private:
    std::vector<PanelItem> items_;
    std::string caption_;
    int layouts_ = 0;
    uint64_t revision_ = 0;
};

// The panel with the grid and the snapshots it follows: the four fillers.
struct PanelFillers {
    DiagGrid& grid;
    DiagPanel& panel;
    tables::TDiagSnapshot& diag;
    tables::TBodDiagSnapshot& bod;

    // Grid layout of the same kind, then the panel's.
    void LayoutDiagPanel(int kind);
    // Fjorn (kind 2) and Gulen (kind 3); hands its arguments to the grid's sensor values first.
    void ShowDeviceDiag(int kind, int state, int flags, double level1, double level2, int b1, int b2);
    void ShowPeltaDiag(int kind, int state, int flags, double level1, double level2, double level3, int zoneByte1,
                       int zoneByte2, int flags2);
    void ShowConcentratorDiag(int state, int s1, int s2, int s3);
    void ShowHodanDiag(int state, int s1, int s2, int s3);

private:
    void showUnit(bool hodan, int state, int s1, int s2, int s3);
};

}  // namespace kavox::diag
