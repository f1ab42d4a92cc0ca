// Sections and detection units of a processing unit (TDd records) by what their fields hold for
// the poll: a section's state and the highest state shown since the alarm reset; a unit's state
// words with their copies of the last comparison, its eight condition flags with their copies,
// and the state it shows.
#pragma once

#include "server/tables/kavosys.h"

namespace kavox::poll::block {

using kavox::tables::TDd;

// Condition flags of a detection unit, in record order.
enum Flag : int {
    Triggered1 = 0,  // a triggering (of sensing element 1) has occurred (latched by the unit)
    Triggered2,      // of sensing element 2 (Brisa-M/Tavel-M)
    Fault1,          // fault (of sensing element 1)
    Fault2,          // fault of sensing element 2 (Brisa-M/Tavel-M)
    NoLink,          // link to the unit broken now
    LinkLost,        // link to the unit has been broken (latched)
    Tamper,          // the unit is opened now
    TamperAlarm,     // the unit has been opened (latched)
    kFlags
};

inline int& State(TDd& s) {
    return s.Values[0][0];
}
inline int& LatchedState(TDd& s) {
    return s.Values[0][1];
}
inline int& State1(TDd& u) {
    return u.Values[1][0];
}
inline int& PrevState1(TDd& u) {
    return u.Values[1][1];
}
inline int& State2(TDd& u) {
    return u.Values[2][0];
}
inline int& PrevState2(TDd& u) {
    return u.Values[2][1];
}
inline bool& Now(TDd& u, Flag f) {
    return u.Flags[static_cast<std::size_t>(f)][0];
}
inline bool& Prev(TDd& u, Flag f) {
    return u.Flags[static_cast<std::size_t>(f)][1];
}
inline int& ShownState(TDd& u) {
    return u.UnitState;
}

}  // namespace kavox::poll::block
