// The device symbols: one drawn picture per state of each kind of object (a sensor's dot in the
// colour of its state, a block input's square, a camera, a protection device's bar, a call point,
// a display board, a network device, groups). wardcore's object tree shows them as its image list
// (their indexes are the tree's picture numbers); the plan window and the configurator draw the
// same symbols inside their plan pictures, so one object looks alike everywhere.
#pragma once

#include <QPixmap>

class QPainter;

namespace kavox::ui {

inline constexpr int kDeviceSymbolCount = 47;  // indexes 0..46

// Symbol index in a transparent square of sizePx; an empty picture for an index outside the list.
QPixmap DeviceSymbol(int index, int sizePx);

// Draws symbol index into the square (left, top, sizePx) of a painter; nothing for an index
// outside the list.
void DrawDeviceSymbol(QPainter& painter, int index, int left, int top, int sizePx);

}  // namespace kavox::ui
