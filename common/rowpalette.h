// The colours the journal grids of wardcore and wardlog share: the text colours of marked rows
// and the sky-blue background of a selected row.
#pragma once

namespace kavox {

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb kRowRed{255, 0, 0};
inline constexpr Rgb kRowGreen{0, 128, 0};
inline constexpr Rgb kRowBlue{0, 0, 255};
inline constexpr Rgb kRowOrange{255, 93, 0};
// Background of a selected row.
inline constexpr Rgb kSelectedBackground{166, 202, 240};

}  // namespace kavox
