// The main window's layout file wardcore.ini in the program folder: the window's bounds in
// [MAINFORM], the tree panel's width, the journal's font size and its eight column widths in
// [SIZES]. Read and written whole; saving keeps every other section and key of the file.
#pragma once

#include <array>
#include <string>

namespace kavox::lifefiles {

inline constexpr const char* kLayoutFileName = "wardcore.ini";
inline constexpr int kMinTreePanelWidthPx = 250;
inline constexpr int kMinWindowExtentPx = 100;  // a stored width or height of 100 or less opens 100

struct WindowLayout {
    int LayoutLeft = -10;   // window's left edge, pixels
    int LayoutTop = -10;    // window's top edge, pixels
    int LayoutWidth = 0;    // window's width, pixels
    int LayoutHeight = 0;   // window's height, pixels
    int panel1Width = 260;  // object-tree panel Panel1, pixels, at least 250 once loaded
    int fontPt = 8;         // font size of the journal grid and the object tree, points
    // Journal columns 1..8: row number, date-time, event, object, reason, measures, local
    // operator, client operator; pixels.
    std::array<int, 8> columnWidths{50, 115, 150, 150, 150, 150, 150, 150};
    // The file held the column's width; else the width above is the form's, set for its
    // 11-pixel font, and the grid scales it to its own font.
    std::array<bool, 8> columnStored{};
};

// Reads the file (a missing file, or a value that is not a decimal integer, gives the defaults);
// a tree panel narrower than 250 becomes 250.
WindowLayout LoadWindowLayout(const std::string& path);

// Writes the layout's keys into the file, keeping what else it holds. False when it could not be
// written (the caller ignores it).
bool SaveWindowLayout(const std::string& path, const WindowLayout& layout);

// Where the window opens at start: maximised without a layout file; otherwise at the stored
// position with width and height of at least 100.
struct WindowPlacement {
    bool maximised = false;
    int left = 0, top = 0, width = 0, height = 0;  // pixels, when not maximised
};
WindowPlacement PlaceWindow(const WindowLayout& layout, bool layoutFileExists);

}  // namespace kavox::lifefiles
