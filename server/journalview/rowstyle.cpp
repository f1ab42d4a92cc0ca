/*
 * Turns an event code, and for code 11 the object type too, into the font colour and the picture
 * of a journal row. Both lookups are chains in which the first match wins, so wide ranges and
 * single codes depend on their order. They share only the two small helpers, and a code added to
 * one is not thereby known to the other.
 */
#include "server/journalview/rowstyle.h"

namespace kavox::journalview {

namespace {

// Both bounds belong to the range.
bool in(int code, int lo, int hi) { return code >= lo && code <= hi; }
bool tamperType(int dtype) { return dtype == 14 || dtype == 17; }

}  // namespace

RowColour RowFontColour(int code, int dtype) {
    // The range starts at 201, which leaves 200 to the orange case below.
    if (in(code, 20, 29) || code == 145 || in(code, 201, 299) || code == 904 || code == 905 || code == 1007)
        return RowColour::Red;
    switch (code) {
        case 3: case 4: case 5: case 130: case 131: case 146: case 150: case 151: case 160: case 161:
        case 900: case 901: case 903: case 906: case 1133: case 1136: case 1137: case 1143: case 1146:
        case 1902: case 1903:
            return RowColour::Green;
        case 11: return tamperType(dtype) ? RowColour::None : RowColour::Blue;
        case 12: case 13: case 15: case 16: case 18: case 30: case 31: return RowColour::Blue;
        case 10: case 200: return RowColour::Orange;
        default: break;
    }
    // Code 139 lies between the ranges and stays without a colour; 145 has already left as red.
    if (in(code, 133, 138) || in(code, 140, 144) || in(code, 170, 175) || in(code, 1000, 1006)) return RowColour::Green;
    return RowColour::None;
}

Rgb RgbOf(RowColour colour) {
    switch (colour) {
        case RowColour::Red: return kRowRed;
        case RowColour::Green: return kRowGreen;
        case RowColour::Blue: return kRowBlue;
        case RowColour::Orange: return kRowOrange;
        // Shares the black result after the switch with values outside the enum.
        case RowColour::None: break;
    }
    return {0, 0, 0};
}

int RowPicture(int code, int dtype) {
    if (code == 11) return tamperType(dtype) ? kRedDot : kBlueDot;
    if (code == 10 || code == 200) return kOrangeDot;
    // The range ends at 27, so 28 and 29 have a red font but no picture; 17 is the reverse, a red
    // dot without a colour.
    if (code == 17 || in(code, 20, 27) || code == 145 || code == 904 || code == 905 || code == 1007) return kRedDot;
    switch (code) {
        case 1: case 2: case 5: case 6: case 7: case 101: case 143: case 144: case 146: return kGreenDot;
        case 12: case 13: case 15: case 16: case 18: case 30: case 31: case 231: case 232: case 241: case 242:
        case 251: case 252:
            return kBlueDot;
        case 3: case 4: case 140: case 141: case 142: case 150: case 151: case 160: case 900: case 901: case 903:
        case 1133: case 1136: case 1137: case 1143: case 1146: case 1903:
            return kGreenTick;
        case 100: case 110: case 111: case 112: case 113: return kBlackDot;
        default: break;
    }
    // Only the first four codes of each ten are meant: 204 gets the blue dot, 205 none, though
    // both have a red font.
    if (in(code, 201, 204) || in(code, 211, 214) || in(code, 221, 224)) return kBlueDot;
    if (in(code, 130, 138) || in(code, 170, 175) || in(code, 1000, 1006)) return kGreenTick;
    return kNoRowPicture;
}

}  // namespace kavox::journalview
