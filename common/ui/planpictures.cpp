#include "common/ui/planpictures.h"

#include "common/ui/devicesymbols.h"

#include <QPainter>

#include <array>

namespace kavox::plan {
namespace {

// The device symbol (common/ui/devicesymbols) each picture of the list shows, by its role:
// block-line inputs 0..4 and inputs with a communication block 56..60 the block input's square;
// line devices 5..9, inputs of IP blocks and sub-inputs 10..14, multi-input devices 15..21,
// sections 38..47 and processing units 50..54 the sensor's dot; outputs 28..31 the output's
// symbols; protection devices 32..36, 49 and 55 the protection device's bar; other devices 48
// (cameras) the camera. Within a family the states follow the list's order: off (grey), norm
// (green), alarm (red), no link (yellow), fault (orange), then the family's further states.
// 22..27 and 37 are spare: only their frame.
constexpr int kSpare = -1;
constexpr int kSquareOff = 0, kSquareNorm = 36, kSquareAlarm = 35, kSquareNoLink = 34, kSquareFault = 31;
constexpr int kDotOff = 11, kDotNorm = 7, kDotAlarm = 9, kDotNoLink = 8, kDotFault = 10, kDotOpen = 20, kDotOther = 41;
constexpr int kOutputOff = 24, kOutputOn = 23, kOutputOpen = 30, kOutputNoLink = 34;
constexpr int kBarClosed = 37, kBarOpen = 38, kBarNoLink = 39, kBarOff = 40;
constexpr int kCamera = 26;
constexpr std::array<int, kListPictureCount> kSymbols = {{
    kSquareOff, kSquareNorm, kSquareAlarm, kSquareNoLink, kSquareFault,            // 0..4
    kDotOff, kDotNorm, kDotAlarm, kDotNoLink, kDotFault,                           // 5..9
    kDotOff, kDotNorm, kDotAlarm, kDotNoLink, kDotFault,                           // 10..14
    kDotOff, kDotNorm, kDotAlarm, kDotNoLink, kDotFault, kDotOpen, kDotOther,      // 15..21
    kSpare, kSpare, kSpare, kSpare, kSpare, kSpare,                                // 22..27
    kOutputOff, kOutputOn, kOutputOpen, kOutputNoLink,                             // 28..31
    kBarClosed, kBarOpen, kBarOpen, kBarNoLink, kBarNoLink,                        // 32..36
    kSpare,                                                                        // 37
    kDotOff, kDotNorm, kDotAlarm, kDotNoLink, kDotFault,                           // 38..42
    kDotOff, kDotNorm, kDotAlarm, kDotNoLink, kDotFault,                           // 43..47
    kCamera, kBarOff,                                                              // 48, 49
    kDotOff, kDotNorm, kDotAlarm, kDotNoLink, kDotFault,                           // 50..54
    kBarNoLink,                                                                    // 55
    kSquareOff, kSquareNorm, kSquareAlarm, kSquareNoLink, kSquareFault,            // 56..60
}};

QPixmap drawPicture(int index) {
    QPixmap pm(kPictureSizePx, kPictureSizePx);
    pm.fill(Qt::white);
    QPainter p(&pm);
    // Key-colour frame, unsmoothed so that its pixels carry exactly that colour.
    p.fillRect(0, 0, kPictureSizePx, kPictureFramePx, pictureKeyColor(index));
    p.fillRect(0, kPictureSizePx - kPictureFramePx, kPictureSizePx, kPictureFramePx, pictureKeyColor(index));
    p.fillRect(0, 0, kPictureFramePx, kPictureSizePx, pictureKeyColor(index));
    p.fillRect(kPictureSizePx - kPictureFramePx, 0, kPictureFramePx, kPictureSizePx, pictureKeyColor(index));
    // The symbol inside the frame.
    const int inner = kPictureSizePx - 2 * kPictureFramePx;
    p.setClipRect(kPictureFramePx, kPictureFramePx, inner, inner);
    ui::DrawDeviceSymbol(p, kSymbols[static_cast<std::size_t>(index)], kPictureFramePx, kPictureFramePx, inner);
    return pm;
}

}  // namespace

int PictureSymbol(int index) {
    return index >= 0 && index < kListPictureCount ? kSymbols[static_cast<std::size_t>(index)] : -1;
}

QColor pictureKeyColor(int index) {
    // Hues spread over the circle, two lightness rows so that neighbours differ clearly.
    const int hue = (index * 360 / kListPictureCount * 7) % 360;
    return QColor::fromHsv(hue, 255, index % 2 == 0 ? 200 : 140);
}

QPixmap listPicture(int index) {
    static std::array<QPixmap, kListPictureCount> cache;
    if (index < 0 || index >= kListPictureCount) {
        QPixmap empty(kPictureSizePx, kPictureSizePx);
        empty.fill(Qt::transparent);
        return empty;
    }
    QPixmap& pm = cache[static_cast<std::size_t>(index)];
    if (pm.isNull()) pm = drawPicture(index);
    return pm;
}

}  // namespace kavox::plan
