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

// Every visible label, button, check box, radio button, group-box title, tab title, item-view header
// section (and with CaptionsAndItems: table cell, item of a list that cannot scroll sideways and
// list-box item) below root (root included) whose text is wider
// than its room: font metrics against the widget's contents rectangle, less the indicator, icon and
// margins the style puts around the text for buttons and boxes, and against the style's text
// rectangle of a cell or item. A label with word wrap counts as cut only when its lines do not fit
// its height (or one word is wider than the label). Elided or clipped header sections and cells
// count; sections of no size count as hidden. Every item of a list box counts (any may be shown);
// a box one types in does not. A label or button placed in a titled group box above the box's
// contents (where the title and frame line cross it) counts too. The window should be shown (laid
// out) before the call.
// Items counts the table cells, list items and list-box items too (texts that a program
// lays out itself); Captions leaves them out.
enum class TextKinds { Captions, CaptionsAndItems };
std::vector<CutText> FindCutTexts(QWidget* root, TextKinds kinds = TextKinds::Captions);

// One line for each cut text, for a failure message.
std::string DescribeCutTexts(const std::vector<CutText>&);

}  // namespace kavox::testsupport
