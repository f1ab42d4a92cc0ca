/*
 * Moves the window layout between its ini file and a WindowLayout, and turns the loaded values
 * into an opening position. Loading corrects only the tree panel's width; the window's own bounds
 * stay as stored until PlaceWindow raises small ones.
 */
#include "server/lifefiles/windowlayout.h"

#include "common/inifile.h"

#include <charconv>
#include <limits>

namespace kavox::lifefiles {
namespace {

constexpr const char* kMainSection = "MAINFORM";
constexpr const char* kSizesSection = "SIZES";

// Decimal integers only (an optional minus sign and digits): "0x10" or "12px" give the default.
int readDecimal(const IniFile& ini, const char* section, const char* key, int def) {
    const std::string text = ini.readString(section, key, "");
    if (text.empty()) return def;
    const char* first = text.data();
    const char* last = first + text.size();
    int value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    // from_chars stops at the first character it cannot use, so "12px" leaves end short of last. A
    // number too large for int sets ec and gives the default as well.
    if (ec != std::errc() || end != last) return def;
    return value;
}

std::string columnKey(std::size_t i) {
    // Keys count from 1: index 0 is Col1_Width.
    return "Col" + std::to_string(i + 1) + "_Width";
}

}  // namespace

WindowLayout LoadWindowLayout(const std::string& path) {
    IniFile ini;
    ini.load(path);
    WindowLayout l;
    const WindowLayout d;
    l.LayoutLeft = readDecimal(ini, kMainSection, "MainFormLeft", d.LayoutLeft);
    l.LayoutTop = readDecimal(ini, kMainSection, "MainFormTop", d.LayoutTop);
    l.LayoutWidth = readDecimal(ini, kMainSection, "MainFormWidth", d.LayoutWidth);
    l.LayoutHeight = readDecimal(ini, kMainSection, "MainFormHeight", d.LayoutHeight);
    l.panel1Width = readDecimal(ini, kSizesSection, "Panel1_Width", d.panel1Width);
    if (l.panel1Width < kMinTreePanelWidthPx) l.panel1Width = kMinTreePanelWidthPx;
    l.fontPt = readDecimal(ini, kSizesSection, "Font", d.fontPt);
    // Marks a missing or malformed width, since 0 or a negative number could really be stored.
    // Col3_Width=0 loads as a stored 0, while Col3_Width=abc gives 150 and columnStored false.
    constexpr int kAbsent = std::numeric_limits<int>::min();
    for (std::size_t i = 0; i < l.columnWidths.size(); ++i) {
        const int width = readDecimal(ini, kSizesSection, columnKey(i).c_str(), kAbsent);
        l.columnStored[i] = width != kAbsent;
        l.columnWidths[i] = l.columnStored[i] ? width : d.columnWidths[i];
    }
    return l;
}

bool SaveWindowLayout(const std::string& path, const WindowLayout& l) {
    IniFile ini;
    // Loaded first so that the save keeps the keys not set below.
    ini.load(path);
    ini.writeInteger(kMainSection, "MainFormLeft", l.LayoutLeft);
    ini.writeInteger(kMainSection, "MainFormTop", l.LayoutTop);
    ini.writeInteger(kMainSection, "MainFormWidth", l.LayoutWidth);
    ini.writeInteger(kMainSection, "MainFormHeight", l.LayoutHeight);
    ini.writeInteger(kSizesSection, "Panel1_Width", l.panel1Width);
    ini.writeInteger(kSizesSection, "Font", l.fontPt);
    // All eight widths are written whatever columnStored says, so the next load finds each of them
    // stored.
    for (std::size_t i = 0; i < l.columnWidths.size(); ++i)
        ini.writeInteger(kSizesSection, columnKey(i), l.columnWidths[i]);
    return ini.save(path);
}

WindowPlacement PlaceWindow(const WindowLayout& layout, bool layoutFileExists) {
    WindowPlacement p;
    // The flag is needed because a missing file loads as plain defaults. A file without the bounds
    // keys opens at -10, -10 with 100 by 100 pixels, as the default extents of 0 are raised.
    if (!layoutFileExists) {
        p.maximised = true;
        return p;
    }
    p.left = layout.LayoutLeft;
    p.top = layout.LayoutTop;
    p.width = layout.LayoutWidth <= kMinWindowExtentPx ? kMinWindowExtentPx : layout.LayoutWidth;
    p.height = layout.LayoutHeight <= kMinWindowExtentPx ? kMinWindowExtentPx : layout.LayoutHeight;
    return p;
}

}  // namespace kavox::lifefiles
