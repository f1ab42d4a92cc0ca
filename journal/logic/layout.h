// The window layout file wardlog.ini: window bounds or the maximised flag, the grid's font size
// and the widths of its eight columns.
#pragma once

#include <array>
#include <string>

namespace kavox::wardlog {

inline constexpr char kLayoutFileName[] = "wardlog.ini";

struct ViewerLayout {
    bool maximized = false;  // key MainFormMaximixed (spelled so)
    int left = 10, top = 10, width = 640, height = 480;
    int fontSize = 8;
    std::array<int, 8> columnWidths{70, 100, 170, 170, 150, 150, 150, 150};
};

// The column widths of the file are pixels of the font they were set for, in which the date
// column's default width just holds a date and time. The grid shows them scaled by the room a date
// and time cell needs in its own font (never narrower), and the file gets them back in its units.
inline constexpr double kDesignDateCellPx = 100.0;
double ColumnScale(double dateCellPx);
int ShownColumnWidth(int savedWidth, double scale);
int SavedColumnWidth(int shownWidth, double scale);

// Reads the file (a missing file or key gives the defaults); when maximised the bounds are not
// read and keep their defaults.
ViewerLayout LoadLayout(const std::string& path);
// Writes every key (the bounds also when maximised). False when the file cannot be written.
bool SaveLayout(const std::string& path, const ViewerLayout& layout);

}  // namespace kavox::wardlog
