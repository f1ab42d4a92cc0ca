// Finds texts that do not fit the room their widget gives them, for window tests that open a
// window at its default size and want every caption, label and column title readable.
#pragma once

#include <string>
#include <vector>

class QWidget;

namespace kavox::testsupport {

// One text that is wider (or, for a wrapped label, taller) than its room.
struct CutText {
    std::string where;  // widget path from the root by object name (class name where unnamed), plus the tab/column
    std::string text;   // the text as shown, UTF-8
    int neededPx;       // width (height for a wrapped label that runs out of lines) the text needs, px
    int roomPx;         // width (height) the widget leaves for it, px
};

// Every visible label, button, check box, radio button, group-box title, tab title and item-view header
// section below root (root included) whose text is wider than its room: font metrics against the
// widget's contents rectangle, less the indicator, icon and margins the style puts around the text
// for buttons and boxes. A label with word wrap counts as cut only when its lines do not fit its
// height (or one word is wider than the label). Elided or clipped header sections count; sections of
// no size count as hidden. The window should be shown (laid out) before the call.
std::vector<CutText> FindCutTexts(QWidget* root);

// One line for each cut text, for a failure message.
std::string DescribeCutTexts(const std::vector<CutText>&);

}  // namespace kavox::testsupport
