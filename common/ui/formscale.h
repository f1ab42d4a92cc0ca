// Pixel sizes the forms give for their 11-pixel font, grown for the font a widget shows here, so
// that a caption that fitted its place there fits it here too.
#pragma once

#include <QFont>
#include <QFontInfo>

#include <algorithm>
#include <cmath>

namespace kavox::ui {

inline constexpr int kFormFontPx = 11;  // the font the forms' pixel sizes were made for

// How much larger the font is than the forms' font (1 when it is not larger).
inline double FormScale(const QFont& font) {
    return std::max(1.0, QFontInfo(font).pixelSize() / static_cast<double>(kFormFontPx));
}

// A form's pixel size at that scale.
inline int ScaledPx(int px, double scale) {
    return static_cast<int>(std::lround(px * scale));
}

}  // namespace kavox::ui
