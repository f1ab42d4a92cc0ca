/*
 * Picks a row's text colour from its event code by testing the red ranges first and then a switch,
 * with nullopt for codes that neither names.
 */
#include "journal/logic/rowcolours.h"

namespace kavox::wardlog {

std::optional<Rgb> RowTextColour(int code, int dtype) {
    // 200 lies just below the 201..299 range and reaches the orange case, as 30 lies just above
    // 20..29 and comes out blue.
    if ((code >= 20 && code <= 29) || code == 145 || (code >= 201 && code <= 299)) return kRed;
    switch (code) {
        case 3: case 4: case 5: case 130: case 131: case 133: case 134: case 135: case 136: case 137: case 138:
        case 140: case 141: case 142: case 143: case 144: case 150: case 151: case 160: case 161: case 170:
        case 171: case 172: case 173: case 174: case 175: case 900: case 901: case 903: case 1000: case 1001:
        case 1002:
            return kGreen;
        case 11:
            if (dtype == 14 || dtype == 17) return std::nullopt;
            return kBlue;
        case 12: case 13: case 15: case 16: case 18: case 30: case 31: return kBlue;
        case 10: case 200: return kOrange;
        default: return std::nullopt;
    }
}

}  // namespace kavox::wardlog
