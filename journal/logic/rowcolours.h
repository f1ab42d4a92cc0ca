// Text colour of a journal row by its event code, and the colours of a selected row.
#pragma once

#include <optional>

namespace kavox::wardlog {

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kGreen{0, 128, 0};
inline constexpr Rgb kBlue{0, 0, 255};
inline constexpr Rgb kOrange{255, 93, 0};
// Background of a selected row (its text: the window-text colour, or the row's colour).
inline constexpr Rgb kSelectedBackground{166, 202, 240};

// The row's text colour; nullopt: the grid's own colour. dtype decides code 11 (object types 14
// and 17 keep the grid's colour).
std::optional<Rgb> RowTextColour(int code, int dtype);

}  // namespace kavox::wardlog
