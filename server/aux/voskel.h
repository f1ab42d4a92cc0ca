// The Voskel TV-output unit: its whole 128-byte output image goes out at every tick of its timer
// (every 250 ms), written byte by byte with no header and no checksum. The alarm reactions set
// its points; the alarm reset clears them.
#pragma once

#include "server/serial/cserial.h"
#include "server/tables/auxsys.h"

namespace kavox::aux {

inline constexpr int kVoskelTimerMs = 250;

// One tick: the image when the unit has a port (portNum not 0); write results are not looked at.
inline void VoskelTimerTimer(const kavox::tables::TVoskelSys& sys, kavox::serial::CSerial& port, int portNum) {
    if (portNum != 0) port.SendImage(sys.Image);
}

}  // namespace kavox::aux
