/*
 * Builds the frames for the number boards and keeps the boards in step with the Board table.
 * TabloTimerTimer does the sending: a pending reset comes first and takes two ticks, then a dark
 * tick if blinking is on and its phase has come, otherwise the boards with Sent at 0 get their
 * frames. A click on the reset item only sets ResetRequest and logs the event; the frames follow
 * from the timer.
 */
#include "server/aux/tabloboards.h"

#include "common/eventcodes.h"
#include "common/myapi.h"

#include <cstdio>

namespace kavox::aux {

namespace {

constexpr int kRows = 9;
constexpr int kPositions = 3;
constexpr int kDotBit = 0x80;  // rows 4 and 6 of the hundreds and tens positions

constexpr std::array<std::array<uint8_t, kRows>, 10> kFont{{
    {28, 34, 34, 34, 34, 34, 34, 34, 28},  // 0
    {4, 28, 4, 4, 4, 4, 4, 4, 4},          // 1
    {28, 34, 2, 2, 4, 8, 16, 32, 62},      // 2
    {28, 34, 2, 2, 12, 2, 2, 34, 28},      // 3
    {4, 12, 12, 20, 20, 36, 62, 4, 4},     // 4
    {62, 32, 32, 60, 34, 2, 2, 34, 28},    // 5
    {28, 34, 32, 32, 60, 34, 34, 34, 28},  // 6
    {62, 2, 4, 4, 8, 8, 16, 16, 16},       // 7
    {28, 34, 34, 34, 28, 34, 34, 34, 28},  // 8
    {28, 34, 34, 34, 30, 2, 2, 34, 28},    // 9
}};

}  // namespace

const std::array<uint8_t, 9>& BoardFontRows(int digit) {
    return kFont[static_cast<std::size_t>(digit >= 0 && digit <= 9 ? digit : 0)];
}

// The number 57 gives 0, 5 and 7, so leading zeros are drawn. 1234 gives 12 for the hundreds,
// which is no digit, so that position carries at most the dot bit.
BoardData BoardNumberData(int n) {
    const int digits[kPositions] = {n / 100, (n % 100) / 10, n % 10};
    BoardData d{};
    for (int r = 0; r < kRows; ++r) {
        for (int p = 0; p < kPositions; ++p) {
            int v = digits[p] >= 0 && digits[p] <= 9
                        ? kFont[static_cast<std::size_t>(digits[p])][static_cast<std::size_t>(r)]
                        : 0;
            if (p < 2 && (r == 3 || r == 5)) v |= kDotBit;
            d[static_cast<std::size_t>(kPositions * r + p)] = v;
        }
    }
    return d;
}

BoardData BoardEmptyData() {
    BoardData d{};
    // The index is 3 * row + position, so 10 and 16 are the tens position in rows 3 and 5, where
    // BoardNumberData sets the same bit.
    d[10] = kDotBit;
    d[16] = kDotBit;
    return d;
}

BoardData BoardResetData() {
    BoardData d{};
    // Indices 9 to 14 are rows 3 and 4 across the three positions.
    for (std::size_t i = 9; i <= 14; ++i)
        d[i] = 0x7E;
    return d;
}

std::string BoardLabel(int n) {
    char text[32];
    std::snprintf(text, sizeof text, "У%03d", n);
    return text;
}

void TabloBoards::send(int addr, const BoardData& data) {
    env_.port.SendBoardFrame(addr, data);
}

int TabloBoards::TabloTimerTimer() {
    auto& sys = env_.sys;
    if (!sys.Present) return -1;
    int interval = kTabloTickMs;
    if (sys.ResetRequest == 1) {
        Labels.fill("===");
        sys.ResetRequest = 2;
        send(kTabloAllBoards, BoardResetData());
        return interval;
    }
    if (sys.ResetRequest == 2) {
        Labels.fill("");
        sys.ResetRequest = 0;
        send(kTabloAllBoards, BoardData{});
        for (auto& b : sys.Board)
            b = kavox::tables::TTabloBoard{};
        return interval;
    }
    if (env_.blinking && TabloBlinkPhase == 1) {
        Labels.fill("");
        send(kTabloAllBoards, BoardData{});
        // Clearing Sent makes the next lit tick send the numbers again.
        for (auto& b : sys.Board)
            b.Sent = 0;
        interval = kTabloDarkMs;
    } else {
        for (int i = 0; i < kavox::tables::kTabloBoards; ++i) {
            auto& b = sys.Board[static_cast<std::size_t>(i)];
            // Outside blinking a new Number goes out only when Sent is 0, so whoever changes
            // Number must clear Sent too.
            if (b.Sent != 0) continue;
            if (b.Number == 0) {
                Labels[static_cast<std::size_t>(i)] = "     ";
                send(i + 1, BoardEmptyData());
            } else {
                Labels[static_cast<std::size_t>(i)] = BoardLabel(b.Number);
                send(i + 1, BoardNumberData(b.Number));
            }
            kavox::Delay(kTabloFrameWaitMs);
            // Without an acknowledgement Sent stays 0 and the frame is repeated at the next lit
            // tick. An empty board stores 0 here, so it is sent again as well.
            if (env_.port.BoardAcked(i + 1)) b.Sent = b.Number;
        }
    }
    TabloBlinkPhase = 1 - TabloBlinkPhase;
    return interval;
}

void TabloBoards::TabloResetItemClick() {
    // A click between the two reset ticks puts the request back to 1, and the reset pattern is
    // sent once more.
    env_.sys.ResetRequest = 1;
    kavox::journal::EventArgs a;
    a.code = kavox::EventCode::DisplayBoardReset;
    a.name = env_.resetName;
    a.opFn = env_.operatorFn;
    a.opN1 = env_.operatorN1;
    a.opN2 = env_.operatorN2;
    env_.events.AddEvent(a);
}

}  // namespace kavox::aux
