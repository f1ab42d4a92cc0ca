/*
 * Decides for one element at a time which picture slot to show and whether the icon blinks,
 * without touching the model. The blink tag doubles as the alarm latch: while it is 1, states that
 * need a quiet icon change nothing. Block-line elements take a reset once, through resetSeen; line
 * elements have no such memory and report through updateLast whether the state was consumed. The
 * caller has to keep the returned values for the next call.
 */
#include "plan/planrender.h"

namespace kavox::plan {

bool blockElementHandled(int32_t state, int32_t lastState, bool reset, bool resetSeen) {
    return state != lastState || (reset && !resetSeen);
}

BlockElementOut renderBlockElement(const BlockElementIn& in) {
    BlockElementOut out;
    out.tag = in.tag;
    out.resetSeen = in.resetSeen;
    // An input forgets a seen reset when its state changes; an output at every handling.
    if (in.kind == BlockElementKind::Output || in.state != in.lastState) out.resetSeen = false;
    if (in.reset) {
        out.tag = 0;
        out.resetSeen = true;
    }
    // An alarm whose reset has been seen keeps its picture but no longer blinks.
    const int blink = out.resetSeen ? 0 : 1;
    // Taken after the reset has cleared the tag, so the reset's own tick shows a waiting return.
    // State 10 sets tag 1; a change to state 1 then leaves the picture; the reset gets the element
    // handled again, clears the tag and gives slot 1 for a plain input.
    const bool quiet = out.tag == 0;
    if (in.kind == BlockElementKind::Output) {
        switch (in.state) {
            case 10:
                out.slot = 3, out.tag = blink;
                break;
            case 1:
                out.slot = 1, out.tag = 0;
                break;
            case 2:
                out.slot = 2, out.tag = 0;
                break;
            default:
                break;
        }
        return out;
    }
    switch (in.state) {
        case 1:
            if (!quiet) break;
            if (!in.tordal)
                out.slot = 1;
            else if (in.guard == 1)
                out.slot = 2;
            else if (in.guard == 2)
                out.slot = 0;
            break;
        case 10:
            out.slot = in.tordal ? 4 : 3, out.tag = blink;
            break;
        case 11:
        case 13:
            out.slot = in.tordal ? 5 : 4, out.tag = blink;
            break;
        case 21:
            if (!quiet) break;
            if (!in.tordal)
                out.slot = 2, out.tag = blink;
            else if (in.guard == 1)
                out.slot = 1;
            else if (in.guard == 2)
                out.slot = 3;
            break;
        case 20:
            if (quiet && !in.tordal) out.slot = 2, out.tag = blink;
            break;
        case 136:
            out.slot = 0, out.tag = 0;
            break;
        default:
            break;
    }
    return out;
}

LineElementOut renderLineElement(const LineElementIn& in) {
    LineElementOut out;
    out.tag = in.reset ? 0 : in.tag;
    // When a held alarm blocks a state below, updateLast stays false: the state still differs from
    // LastState and is tried at each tick until a reset clears the tag.
    const bool quiet = out.tag == 0;
    // A row of the table applies: LastState follows; the picture may still stay (guard "other").
    auto row = [&](int slot) {
        out.slot = slot;
        out.updateLast = true;
    };
    switch (in.state) {
        case 1:
            if (!quiet) break;
            if (!in.tordal)
                row(1);
            else
                row(in.guard == 100 ? 3 : in.guard == 101 ? 1 : kNoSlot);
            break;
        case 10:
            row(in.tordal ? 5 : 3);
            out.tag = 1;
            break;
        case 20:
        case 21:
            if (!quiet) break;
            if (!in.tordal) {
                row(2);
                out.tag = 1;
            } else {
                row(in.guard == 100 ? 2 : in.guard == 101 ? 4 : kNoSlot);
            }
            break;
        case 100:
            if (!quiet) break;
            // Element 3 takes slot 0 here, element 9 slot 2.
            row(in.element < 8 ? 0 : 2);
            out.tag = 0;
            break;
        case 101:
            if (!quiet) break;
            row(1);
            out.tag = 0;
            break;
        case 11:
        case 12:
        case 18:
            if (!quiet) break;
            row(4);
            out.tag = 1;
            break;
        case 136:
            row(0);
            out.tag = 0;
            break;
        default:
            break;
    }
    return out;
}

}  // namespace kavox::plan
