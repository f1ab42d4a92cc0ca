// The diagnostics grid (AdvStringGrid1) as a model: cells addressed (column, row) from 0, row 0
// the header row, column 0 the labels; the layouts of the line-device families and the colour
// rule that paints a value cell by its whole text. The window only shows what this holds.
#pragma once

#include "server/serial/frames.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavox::diag {

// Layout kinds of the grid.
inline constexpr int kGridMirta = 1;     // Kavo-Mirta(Soren), Vilna sensor
inline constexpr int kGridMirtaC = 111;  // Kavo-Mirta-C sensor
inline constexpr int kGridBrisa = 10;    // Brisa/Tavel unit
inline constexpr int kGridUlmen = 33;    // Ulmen interface
inline constexpr int kGridPemo = 11;     // Pemo-IP block (12 lays out the same)

inline constexpr int kGridDefaultRowHeightPx = 21;
inline constexpr int kGridBoxHeightPx = 368;  // GroupBox10

// Cell colours: the button face (no colour of its own) and the five value colours.
enum class CellColour { ButtonFace, Yellow, Red, Blue, Green, Grey };

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// The colour of a cell by its whole text (exact, case-sensitive); row 0 and column 0 always keep
// the button face.
CellColour cellColour(std::string_view text, int col, int row);
// RGB of a value colour (the button face has none: it is the system's).
Rgb colourRgb(CellColour c);

// A level in volts as the grid and the panel write it: two decimals, a point, at least four
// characters ("2.50", "0.00").
std::string levelText(double volts);

class DiagGrid {
public:
    DiagGrid();

    // Lays the grid out for one family and clears its value cells; element is read by kind 10
    // only (1 or 2: elements 1-2, else 3-4). Every other kind gives the base layout.
    void LayoutDiagGrid(int kind, int element);

    // Writes a cell; a cell outside the current columns and rows is dropped (a family writing
    // into another family's layout changes neither size).
    void set(int col, int row, std::string text);
    // A cell's text; empty outside the grid.
    const std::string& cell(int col, int row) const;

    int colCount() const { return cols_; }
    int rowCount() const { return rows_; }
    int colWidth(int col) const;
    const std::string& caption() const { return caption_; }
    int height() const { return height_; }  // GroupBox10, px
    int rowHeight() const { return rowHeight_; }
    // Grows at every change of a text, a size or the caption: the window redraws only then.
    uint64_t revision() const { return revision_; }

    // The grid operations the layouts of other families are made of.
    void setColCount(int n);
    void setRowCount(int n);
    void clearRows(int from, int to);  // every cell of rows from..to (inclusive) emptied
    void setDefaultColWidth(int px);
    void setColWidth(int col, int px);
    void setCaption(std::string caption);
    void setHeight(int px);
    void setRowHeight(int px);

private:
    int cols_ = 0, rows_ = 0;
    int height_ = kGridBoxHeightPx;
    int rowHeight_ = kGridDefaultRowHeightPx;
    std::vector<int> widths_;
    std::vector<std::vector<std::string>> cells_;  // [row][col]
    std::string caption_;
    uint64_t revision_ = 0;
};

// The values of the sensor layouts (kinds 0 and 2 fill layout 1, 111 layout 111, 10 only its
// no-link texts). followed: a snapshot holds a device; without one the grid is laid out anew.
void FillSensorValues(DiagGrid& grid, bool followed, int kind, int state, int flags, double level1, int b1, int b2);

// The Brisa/Tavel layout from a status reply (code 0x32): rows 1-6, the levels, filter triggers and
// cable states of the element pair of `element`; filterOn: the twelve filter enable flags.
void FillCableValues(DiagGrid& grid, bool followed, const kavox::serial::TKavoReply& reply,
                     const std::array<int, 12>& filterOn, int element);
// The threshold column of the Brisa/Tavel layout from the unit's twelve thresholds (-1 unread).
void FillThresholds(DiagGrid& grid, const std::array<int, 12>& thresholds, int element);

// The Pemo-IP layout from a serial status reply, from the all -1 array of the menu command ("?"),
// or from a reply array without frame ("Нет связи!").
void FillPemoValues(DiagGrid& grid, const kavox::serial::TKavoReply& reply);

// One Pemo-IP input or output of a UDP line as the poll thread left it (-1 no value yet).
struct UdpUnitValues {
    int noLink = 0;       // 1 = no link
    int inputLevel = -1;  // 0 norm, 1 alarm
    int alarmMemory = -1; // 0 none, 1 an alarm occurred
    int inState = 1;      // 0 = input switched off
    int outState = -1;    // 0 off, 1 on
};
struct UdpPemoValues {
    std::array<UdpUnitValues, 8> inputs{};
    std::array<UdpUnitValues, 4> outputs{};
    int dkWas = 0;  // a remote-test signal has been seen
    int dkNow = 0;  // the remote-test signal is present now
};
void FillUdpPemoValues(DiagGrid& grid, const UdpPemoValues& v);

}  // namespace kavox::diag
