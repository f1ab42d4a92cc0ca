/*
 * Keeps the window's bounds, font size and column widths in an INI file and converts widths
 * between file units and screen pixels. One factor from ColumnScale must serve both
 * ShownColumnWidth and SavedColumnWidth, or widths would drift with each save.
 */
#include "journal/logic/layout.h"

#include "common/inifile.h"

#include <algorithm>
#include <cmath>

namespace kavox::wardlog {

double ColumnScale(double dateCellPx) {
    // A cell of 150 px gives 1.5; one of 80 px gives 1.0, not 0.8.
    return std::max(1.0, dateCellPx / kDesignDateCellPx);
}

int ShownColumnWidth(int savedWidth, double scale) {
    return static_cast<int>(std::lround(savedWidth * scale));
}

int SavedColumnWidth(int shownWidth, double scale) {
    // With a scale of at least 1, rounding twice returns the saved width: 70 at 1.5 is shown as
    // 105 and saved as 70.
    return static_cast<int>(std::lround(shownWidth / scale));
}

ViewerLayout LoadLayout(const std::string& path) {
    IniFile ini;
    ini.load(path);
    ViewerLayout l;
    l.maximized = ini.readBool("MAINFORM", "MainFormMaximixed", false);
    if (!l.maximized) {
        l.left = ini.readInteger("MAINFORM", "MainFormLeft", l.left);
        l.top = ini.readInteger("MAINFORM", "MainFormTop", l.top);
        l.width = ini.readInteger("MAINFORM", "MainFormWidth", l.width);
        l.height = ini.readInteger("MAINFORM", "MainFormHeight", l.height);
    }
    l.fontSize = ini.readInteger("DBGRIDEH1", "Font", l.fontSize);
    for (int c = 0; c < 8; ++c)
        l.columnWidths[c] = ini.readInteger("DBGRIDEH1", "C" + std::to_string(c + 1) + "_Width", l.columnWidths[c]);
    return l;
}

bool SaveLayout(const std::string& path, const ViewerLayout& l) {
    IniFile ini;
    // Starts from the file's present content, so the writes below replace keys in it.
    ini.load(path);
    ini.writeInteger("MAINFORM", "MainFormMaximixed", l.maximized ? 1 : 0);
    ini.writeInteger("MAINFORM", "MainFormLeft", l.left);
    ini.writeInteger("MAINFORM", "MainFormTop", l.top);
    ini.writeInteger("MAINFORM", "MainFormWidth", l.width);
    ini.writeInteger("MAINFORM", "MainFormHeight", l.height);
    ini.writeInteger("DBGRIDEH1", "Font", l.fontSize);
    for (int c = 0; c < 8; ++c) ini.writeInteger("DBGRIDEH1", "C" + std::to_string(c + 1) + "_Width", l.columnWidths[c]);
    return ini.save(path);
}

}  // namespace kavox::wardlog
