// Texts of the two outside links, and the alarm-transfer queue.
//
// Video link (an outside video system connected to Server2): event lines, camera packets, the
// monitor-queue text and camera-group texts; each goes out as one Windows-1251 send without a
// line end, delimited by its own markers.
// Alarm-transfer link: comma-separated alarm lines of block-line inputs, queued (100 entries)
// until the client socket connects, sends them one by one and closes.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>

namespace kavox::journal {

// Event time of the video link in the regional form: short date "dd.mm.yyyy", a blank and long
// time "h:nn:ss" (hour without a leading zero); at exactly midnight the date alone.
std::string regionalDateTime(double dt);

// "[start] <time> <code> \"<name>\" <type> <num1> <num2> <num3>  [stop]"
std::string videoEventLine(double dt, int code, const std::string& name, int type, int num1, int num2, int num3);

struct CameraSlot {
    int num1 = 0, num2 = 0, num3 = 0;  // all three 0: empty
    std::string name;
    bool empty() const { return num1 == 0 && num2 == 0 && num3 == 0; }
};
inline constexpr std::size_t kCameraSlots = 6;
using CameraSlots = std::array<CameraSlot, kCameraSlots>;

// "<LOMARMTV><DT>yyyy mm dd hh nn ss</DT><CAM1><DEV>name</DEV><BL>%03d</BL><ADR>%03d</ADR></CAM1>...
// <CAM6>...</CAM6></LOMARMTV>" with each slot's Num2 and Num3; Num1 is not sent.
std::string cameraPacket(double now, const CameraSlots& slots);

inline constexpr std::size_t kMonitorQueueEntries = 8;  // two monitor queues of four cameras
using MonitorQueue = std::array<int, kMonitorQueueEntries>;  // -1 = empty
// "start v1 v2 ... v8 finish"
std::string monitorQueueText(const MonitorQueue& q);
// "start <name> on finish" / "start <name> off finish"
std::string cameraGroupText(const std::string& name, bool on);

// Alarm-transfer code of an event, or nothing when the event makes no line. Only block-line
// inputs (types 3 and 33) make lines.
std::optional<int> alarmTransferCode(int devType, int code);

// "%d,%d,0,%02d%02d%02d,ddmmyyyy,hhnnss,0.0,0.0,%d"
std::string alarmTransferLine(int pindarKk, int pindarNn, int num1, int num2, int num3, double dt, int transferCode);

// The alarm-transfer queue: at most 100 lines, oldest first. When full, a new line drops only the
// oldest waiting line.
class AlarmTransferQueue {
public:
    static constexpr std::size_t kCapacity = 100;
    void push(std::string line);
    bool empty() const { return lines_.empty(); }
    std::size_t size() const { return lines_.size(); }
    const std::string& front() const { return lines_.front(); }
    void popFront() { lines_.pop_front(); }
    const std::deque<std::string>& lines() const { return lines_; }

private:
    std::deque<std::string> lines_;
};

}  // namespace kavox::journal
