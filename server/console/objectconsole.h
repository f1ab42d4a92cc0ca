// The operator console's object logic without widgets: what selecting a node of the object tree
// does (title, time-mark boxes, the command gauge, the plan mailbox record, the video matrix) and
// which context-menu items an object offers in its current state. The window applies the results
// to its controls; tests drive these functions over real device tables.
#pragma once

#include "server/lang/langtexts.h"
#include "server/tables/cfgobj.h"
#include "server/tables/tables.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace kavox::console {

// The settings of this run the console's choices depend on.
struct ConsoleEnv {
    int Edition = 0;       // 0 base, 1 Ulmen, 2 Lomar-M-Ulmen
    int UlmenVersion = 2;  // 1 one port, 2 four ports, 3 bridge
    int LomarPortNum = 0;  // 0: no port
    int VoskelPortNum = 0;
    int AdamPortNum = 0;
    int TabloPortNum = 0;
    std::vector<std::string> UdpAddressList;  // UDP line L = position L
};

// Everything one selection changes.
struct Selection {
    std::string Title;                // StaticText1; empty for types without a title
    std::array<int, 10> MarkItems{};  // item indexes of ComboBox8, 9, 10, 11, 12, 13, 16, 17, 14, 15
    bool MarksShown = false;          // GroupBox9, the time-mark boxes, after the selection
    std::optional<int> GaugeProgress;       // CGauge1; GroupBox5 shown (else hidden)
    std::optional<int> LomarCamera;         // type 5: monitor Num1 is switched to this camera (Num2)
    std::optional<int> LomarSelMonitor;     // kept for the matrix's pan-tilt keys and buttons
    std::optional<int> LomarSelCamera;
    bool ClearIconVisible = false;  // the object's IconVisible is cleared (in memory)
    std::string IconName;           // plan mailbox: the icon to select
    bool IconVisible = false;
    std::string StatusText;  // plan mailbox: the status line
};

// What selecting obj does to the console, given whether the time-mark boxes are shown now. The
// diagnostics area is the diagnostics view's own (kavox::diag::DiagView::ShowDiagnosticsFor).
Selection SelectObject(const tables::SCfgObj& obj, const ConsoleEnv& env, const tables::DeviceTables& tables,
                       const server::lang::LangTexts& texts, bool marksShown);

// The title alone (empty for types without one, and for matrix, TV-output and relay objects
// while their port is not set).
std::string ObjectTitle(const tables::SCfgObj& obj, const ConsoleEnv& env, const server::lang::LangTexts& texts);

// ---- the context menu --------------------------------------------------------------------------

// Items of PopupMenu1 in menu order.
enum class MenuItem {
    N6,   // "Развернуть дерево объектов"
    N21,  // "Свернуть дерево объектов"
    N15,  // separator (keeps its visibility)
    Control_pdi,
    N11,
    OnOff_pdi,
    OnOff2_pdi,
    Off_pdi,
    N8,
    Dk_pdi,
    N9,
    OnOffAll_pdi,
    Pult_pdi,
    N24,
    PultOff_pdi,
    Metka_pdi,
    ConnectBlock_pdi,
    Count
};
inline constexpr int kMenuItemCount = static_cast<int>(MenuItem::Count);
const char* MenuItemName(MenuItem item);

struct MenuEntry {
    bool Visible = false;
    std::string Caption;  // empty: the caption stays as it is
};
using MenuPlan = std::array<MenuEntry, kMenuItemCount>;

inline MenuEntry& At(MenuPlan& p, MenuItem i) {
    return p[static_cast<std::size_t>(i)];
}
inline const MenuEntry& At(const MenuPlan& p, MenuItem i) {
    return p[static_cast<std::size_t>(i)];
}

// The items' visibility and captions for the selected object; firstNode: the node is the tree's
// first (the root). separatorVisible: N15 as it is now.
MenuPlan PlanPopupMenu(const tables::SCfgObj& obj, bool firstNode, bool separatorVisible, const ConsoleEnv& env,
                       const tables::DeviceTables& tables, const server::lang::LangTexts& texts);

// ---- tool bar and wheel -------------------------------------------------------------------------

// One control of ToolBar1 placed or hidden.
struct BarPlacement {
    std::string Name;
    bool Visible = true;
    std::optional<int> Left, Width;  // pixels; unset: unchanged
    bool operator==(const BarPlacement&) const = default;
};
enum class ResizeSource { Form, ToolBar };
// The layout of the tool bar at width px: what to change, in order.
std::vector<BarPlacement> ToolBarLayout(int widthPx, bool boardsInUse, ResizeSource source);

// The arrow key a wheel turn becomes: Down for a delta of 0 or below (towards the user), else Up.
enum class WheelArrow { Up, Down };
WheelArrow WheelKey(int delta);

}  // namespace kavox::console
