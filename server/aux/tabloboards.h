// The display boards: up to four boards (addresses 1..4) on one port, each showing a three-digit
// number in a 9-row bitmap font. A number is sent once a second until its board acknowledges it;
// with blinking on, the boards are lit for a second and dark for 250 ms in turn. The operator's
// reset shows "===" on every board for one tick, then darkens them and forgets their numbers.
//
// Frame (37 bytes, written byte by byte): E0 00 addr 00 00 1B hsum L data[27] dsum 00, where L is
// the low byte of the 16-bit sum of bytes 0..5, hsum = (high + low) mod 256 and dsum the sum of
// the data bytes mod 256. Data byte 3r + p is row r (0..8) of position p (0 hundreds, 1 tens,
// 2 units); bits 5..1 are the five columns from the left. Address 255 reaches every board. A board
// acknowledges with E0 and its address.
//
// Main thread only; a tick blocks 50 ms after each board frame (up to 200 ms).
#pragma once

#include "server/poll/pollhost.h"
#include "server/serial/cserial.h"
#include "server/tables/auxsys.h"

#include <array>
#include <string>

namespace kavox::aux {

inline constexpr int kTabloFirstTickMs = 500;      // the board timer's first interval
inline constexpr int kTabloTickMs = 1000;          // then every second
inline constexpr int kTabloDarkMs = 250;           // the dark half of a blink
inline constexpr unsigned kTabloFrameWaitMs = 50;  // after each board frame, before the ack is read
inline constexpr int kTabloAllBoards = 255;

using BoardData = std::array<int, kavox::serial::kBoardDataBytes>;

// Rows 1..9 of digit d (0..9), bits 5..1 = columns left to right.
const std::array<uint8_t, 9>& BoardFontRows(int digit);
// The data bytes of a number: the digits n / 100, (n mod 100) / 10, n mod 10 in the font (a
// hundreds value above 9 leaves its position dark); rows 4 and 6 of the hundreds and tens
// positions carry bit 7.
BoardData BoardNumberData(int n);
BoardData BoardEmptyData();  // an empty board: only data bytes 10 and 16 = 0x80
BoardData BoardResetData();  // "===": data bytes 9..14 = 0x7E
// The label of a board showing n: "У" and n with three digits.
std::string BoardLabel(int n);

struct TabloEnv {
    kavox::tables::TTabloSys& sys;
    kavox::serial::CSerial& port;
    const bool& blinking;  // [TABLO] Blinking
    kavox::poll::PollEvents& events;
    const std::string& resetName;  // object name of event 906 (interface text SetSobStr02)
    const std::string& operatorFn;
    const std::string& operatorN1;
    const std::string& operatorN2;
};

class TabloBoards {
public:
    explicit TabloBoards(TabloEnv env) : env_(env) {}

    int TabloBlinkPhase = 0;  // 1: the next tick is the dark half of a blink
    // Texts of the board labels StaticText16, StaticText32, StaticText34, StaticText36.
    std::array<std::string, kavox::tables::kTabloBoards> Labels;

    // One tick. Returns the timer's next interval in ms, or -1 when no board is configured
    // (nothing is done and the interval stays).
    int TabloTimerTimer();
    // The operator's board reset: requested for the next tick, event 906 recorded.
    void TabloResetItemClick();

private:
    void send(int addr, const BoardData& data);
    TabloEnv env_;
};

}  // namespace kavox::aux
