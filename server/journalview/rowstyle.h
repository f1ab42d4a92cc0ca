// How the journal grid marks a row by its event code until an alarm reset acknowledges it: a
// font colour and a 16 x 16 picture in the "N" column. The two tables are independent (code 28
// is red without a picture, 132 has the green tick without a colour).
#pragma once

#include "common/rowpalette.h"

namespace kavox::journalview {

using kavox::Rgb;
using kavox::kSelectedBackground;

enum class RowColour { None, Red, Green, Blue, Orange };

// Font colour of an unacknowledged row; dtype decides code 11 (object types 14 and 17 get none).
RowColour RowFontColour(int code, int dtype);
Rgb RgbOf(RowColour colour);  // None: black (never drawn)

// Slots of the row pictures (copied from the main image list at start).
enum RowPictureSlot : int {
    kNoRowPicture = -1,
    kOrangeDot = 0,
    kRedDot = 1,
    kGreenDot = 2,
    kBlueDot = 3,
    kGreenTick = 4,
    kBlackDot = 5,
};
inline constexpr int kRowPictureCount = 6;
inline constexpr int kRowPictureSizePx = 16;

int RowPicture(int code, int dtype);

// Left edge of the picture in a cell: half the cell's left coordinate (integer division).
inline int RowPictureLeft(int cellLeft) { return cellLeft / 2; }

}  // namespace kavox::journalview
