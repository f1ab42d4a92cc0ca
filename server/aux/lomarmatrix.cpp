/*
 * Chooses the camera a matrix monitor shows, from a running tour or from the operator's click in
 * the tree, and sends the movement commands. The timer, the click and the movement controls share
 * the Monitor table. A camera click or a movement first stops that monitor's tour, because the
 * next timer visit would otherwise send the tour's camera over it. Nodes and tour lists count from
 * 1, the port calls from 0.
 */
#include "server/aux/lomarmatrix.h"

#include <cstdio>

namespace kavox::aux {

namespace {
constexpr int kMonitors = kavox::tables::kLomarMonitors;
constexpr int kLastPos = kavox::tables::kLomarCameras - 1;
}  // namespace

// A zero or negative interval falls back to the default, which keeps the division in dwellLimit
// valid.
LomarMatrix::LomarMatrix(kavox::tables::TLomarSys& sys, kavox::serial::CSerial& port, const int& portNum,
                         int timerIntervalMs)
    : sys_(sys), port_(port), portNum_(portNum), intervalMs_(timerIntervalMs > 0 ? timerIntervalMs : kTvTimerMs) {}

int LomarMatrix::dwellLimit() const {
    // With DwellTime 5 and a 100 ms timer this is 5000 / 400, cut to 12. TourWait then rises to 13
    // over 13 visits, and the visit after that changes the camera.
    return static_cast<int>(sys_.DwellTime * 1000.0 / (kMonitors * intervalMs_));
}

void LomarMatrix::StopTour(int m) {
    if (m < 0 || m >= kMonitors) return;
    auto& mon = sys_.Monitor[static_cast<std::size_t>(m)];
    mon.TourPos = 0;
    mon.TourWait = 0;
    mon.ClearTour();
}

void LomarMatrix::TvTimerTimer() {
    if (!portSet()) return;
    const int m = LomarTourTick;
    auto& mon = sys_.Monitor[static_cast<std::size_t>(m)];
    if (mon.Present && mon.TourActive && mon.TourPos >= 0 && mon.TourPos <= kLastPos) {
        if (mon.TourWait <= dwellLimit()) {
            ++mon.TourWait;
        } else if (mon.TourPos < kLastPos) {
            // A 0 entry ends the list, and the tour stops there instead of starting over.
            if (mon.Tour[static_cast<std::size_t>(mon.TourPos + 1)] != 0) {
                ++mon.TourPos;
                mon.TourWait = 0;
            } else {
                StopTour(m);
            }
        }
        // The tick on which the tour ends sends nothing: the matrix keeps the tour's last camera
        // (the cleared list holds no camera to send).
        if (mon.TourActive) port_.SelectCamera(m, mon.Tour[static_cast<std::size_t>(mon.TourPos)] - 1);
    }
    // The turn passes on even when the monitor has no tour, so the pace of one tour does not
    // depend on how many run.
    LomarTourTick = (m + 1) % kMonitors;
}

std::optional<std::string> LomarMatrix::LomarTreeClick(const kavox::tables::SLomarObj* node) {
    if (!node) return std::nullopt;
    LomarSelMonitor = node->Monitor;
    LomarSelCamera = node->Camera;
    char text[64];
    if (node->Kind == 1) {
        // For monitor 2 and camera 5 the text shows camera 4, and the port gets monitor 1 and
        // camera 4.
        std::snprintf(text, sizeof text, "Монитор:%d Камера:%d", node->Monitor, node->Camera - 1);
        const int m = node->Monitor - 1;
        if (m >= 0 && m < kMonitors && sys_.Monitor[static_cast<std::size_t>(m)].TourActive) StopTour(m);
        if (portSet() && m >= 0 && m < kMonitors && node->Camera >= 1) port_.SelectCamera(m, node->Camera - 1);
    } else {
        std::snprintf(text, sizeof text, "Монитор:%d", node->Monitor);
    }
    return std::string(text);
}

void LomarMatrix::PtzPress(Ptz control) {
    // A monitor node has camera 0 and passes this check, so a movement can be started from it too.
    if (!portSet() || LomarSelMonitor == -1 || LomarSelCamera == -1) return;
    const int m = LomarSelMonitor - 1;
    if (m < 0 || m >= kMonitors) return;
    StopTour(m);
    LomarPtzMoving = true;
    switch (control) {
        case Ptz::Left:
            port_.PtzLeft(m);
            break;
        case Ptz::Right:
            port_.PtzRight(m);
            break;
        case Ptz::Up:
            port_.PtzUp(m);
            break;
        case Ptz::Down:
            port_.PtzDown(m);
            break;
        case Ptz::ZoomIn:
            port_.ZoomIn(m);
            break;
        case Ptz::ZoomOut:
            port_.ZoomOut(m);
            break;
        case Ptz::FocusNear:
            port_.FocusNear(m);
            break;
        case Ptz::FocusFar:
            port_.FocusFar(m);
            break;
    }
}

void LomarMatrix::PtzOtherKey() {
    if (!portSet() || LomarSelMonitor == -1 || LomarSelCamera == -1) return;
    // With the flag down, the next PtzRelease returns without sending a camera.
    LomarPtzMoving = false;
}

void LomarMatrix::PtzRelease() {
    if (!LomarPtzMoving || !portSet()) return;
    // With a monitor node selected there is no camera to show again: nothing is sent.
    if (LomarSelMonitor < 1 || LomarSelMonitor > kMonitors || LomarSelCamera < 1) return;
    port_.SelectCamera(LomarSelMonitor - 1, LomarSelCamera - 1);
}

}  // namespace kavox::aux
