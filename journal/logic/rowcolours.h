// Text colour of a journal row by its event code, and the colours of a selected row.
#pragma once

#include "common/rowpalette.h"

#include <optional>

namespace kavox::wardlog {

using kavox::Rgb;
// A selected row: kSelectedBackground behind the window-text colour, or the row's colour.
using kavox::kSelectedBackground;
inline constexpr Rgb kRed = kRowRed;
inline constexpr Rgb kGreen = kRowGreen;
inline constexpr Rgb kBlue = kRowBlue;
inline constexpr Rgb kOrange = kRowOrange;

// The row's text colour; nullopt: the grid's own colour. dtype decides code 11 (object types 14
// and 17 keep the grid's colour).
std::optional<Rgb> RowTextColour(int code, int dtype);

}  // namespace kavox::wardlog
