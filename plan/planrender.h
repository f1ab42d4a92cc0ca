// The state-to-picture rules of the view mode: which picture slot an icon shows for a device
// state, and when it blinks. Pure functions over one element; the walk over the model and the
// icons themselves are the controller's.
//
// Blinking: an icon whose tag is 1 is shown 500 ms and hidden 500 ms. An alarm picture (and its
// blinking) stays until the server's alarm reset: while the tag is 1 a return to a quiet state is
// not shown.
#pragma once

#include <cstdint>

namespace kavox::plan {

inline constexpr int kNoSlot = -1;  // the picture stays as it is

// --- Block-line inputs and outputs ---------------------------------------------------------

enum class BlockElementKind { Input, Output };

struct BlockElementIn {
    BlockElementKind kind = BlockElementKind::Input;
    int32_t state = 0;       // state code in the image
    int32_t lastState = 0;   // the element's LastState
    bool tordal = false;     // input with a protection device (communication blocks use the plain rows)
    int32_t guard = 0;       // with tordal: the state of the first-group output of the same number
    int tag = 0;             // the icon's tag: 1 while it blinks
    bool reset = false;      // ResetFlag of the image
    bool resetSeen = false;  // the element's ResetSeen
};

struct BlockElementOut {
    int slot = kNoSlot;  // picture slot to show, or kNoSlot
    int tag = 0;
    bool resetSeen = false;
    // LastState := state (always for block-line elements).
};

// Whether the element is handled at this tick: its state changed, or a reset it has not seen.
bool blockElementHandled(int32_t state, int32_t lastState, bool reset, bool resetSeen);

// One handled block-line element.
BlockElementOut renderBlockElement(const BlockElementIn& in);

// --- Elements of line devices ----------------------------------------------------------------

struct LineElementIn {
    int32_t state = 0;
    int element = 0;      // element index 0..11
    bool tordal = false;  // element with a protection device
    int32_t guard = 0;    // with tordal: the state of the element eight places further
    int tag = 0;
    bool reset = false;
};

struct LineElementOut {
    int slot = kNoSlot;
    int tag = 0;
    bool updateLast = false;  // LastState := state; otherwise the element is handled again next tick
};

// Handled when the state differs from LastState (a reset alone does not make it handled).
LineElementOut renderLineElement(const LineElementIn& in);

}  // namespace kavox::plan
