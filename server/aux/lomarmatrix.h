// The Lomar video matrix: camera tours on its four monitors, the camera chosen in the matrix tree,
// and pan-tilt-zoom movement by buttons and Ctrl keys.
//
// Every command is one byte on the matrix port (3125 Bd): the monitor 0..3 in bits 6..7 and the
// camera 0..31 or a movement code in bits 0..5. Selecting a camera also ends a movement. Write
// results are not looked at: a tour sends its current camera again at every visit of its monitor,
// which covers a lost byte.
//
// Main thread only. TvTimerTimer runs every kTvTimerMs; each tick serves one monitor in turn.
#pragma once

#include "server/serial/cserial.h"
#include "server/tables/auxsys.h"
#include "server/tables/cfgobj.h"

#include <optional>
#include <string>

namespace kavox::aux {

inline constexpr int kTvTimerMs = 100;  // tour timer interval

// The eight movement controls, in the order of the buttons SpeedButton1..8.
enum class Ptz { Left, Right, Up, Down, ZoomIn, ZoomOut, FocusNear, FocusFar };

class LomarMatrix {
public:
    // portNum: the matrix port number (0: no matrix; nothing is sent and the tour does not run).
    LomarMatrix(kavox::tables::TLomarSys& sys, kavox::serial::CSerial& port, const int& portNum,
                int timerIntervalMs = kTvTimerMs);

    int LomarTourTick = 0;        // monitor index 0..3 the next tour tick serves
    int LomarSelMonitor = -1;     // tree selection: monitor 1..4, -1 none
    int LomarSelCamera = -1;      // tree selection: camera as Num2 (1..32), 0 a monitor node, -1 none
    bool LomarPtzMoving = false;  // a movement was started; a key release selects the camera again

    // The tour tick: one monitor per tick, each every fourth tick.
    void TvTimerTimer();
    // Ticks the current camera of a tour stays before the next one: dwell / (4 x interval).
    int dwellLimit() const;

    // A click (or key release) on a node of the matrix tree; nothing when node is null. Returns
    // the text of the status field StaticText15.
    std::optional<std::string> LomarTreeClick(const kavox::tables::SLomarObj* node);

    // Button press, or a key press with Ctrl held and one of the eight keys.
    void PtzPress(Ptz control);
    // A key press with Ctrl held and a key outside the eight: the movement is forgotten.
    void PtzOtherKey();
    // Button release, or any key release of the window.
    void PtzRelease();

    // The tour of monitor index m (0..3) ends: position and wait 0, list cleared.
    void StopTour(int m);

private:
    bool portSet() const { return portNum_ != 0; }

    kavox::tables::TLomarSys& sys_;
    kavox::serial::CSerial& port_;
    const int& portNum_;
    int intervalMs_;
};

}  // namespace kavox::aux
