// The plan window's picture list: 61 pictures of 32 x 32 pixels, indexes 0 to 60, drawn in code.
// Each picture has a frame in a colour of its own (its key colour, the same in every build), so a
// screenshot tells the pictures apart; inside, the device symbol of wardcore's object tree
// (common/ui/devicesymbols) for the kind of object and the state the picture stands for.
#pragma once

#include <QColor>
#include <QPixmap>

namespace kavox::plan {

inline constexpr int kListPictureCount = 61;  // indexes 0..60
inline constexpr int kPictureSizePx = 32;
inline constexpr int kPictureFramePx = 3;  // width of the key-colour frame

// Picture index of the list (0..60); an index outside the list gives an empty (transparent)
// picture.
QPixmap listPicture(int index);

// The device symbol inside picture index; -1 for a spare picture (only its frame) or an index
// outside the list.
int PictureSymbol(int index);

// The key colour of picture index: the colour of its frame.
QColor pictureKeyColor(int index);

}  // namespace kavox::plan
