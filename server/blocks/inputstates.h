// Classes of block input states shared by the three block lines (versions 1, 2 and 3).
#pragma once

namespace kavox::blocks {

// 10..29: the input is in trouble (10 no link, 11 remote test failed, 12 bridge lost, 13 not done)
// or in alarm (20..29); announced with the alarm flag and its sound level.
constexpr bool inAlarmClass(int state) {
    return state >= 10 && state <= 29;
}

// 20..29: an alarm proper, the only states that switch on the input's reactions (its child outputs,
// cameras and display boards); a lost link or a failed remote test does not.
constexpr bool runsReactions(int state) {
    return state >= 20 && state <= 29;
}

}  // namespace kavox::blocks
