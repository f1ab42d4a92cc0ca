/*
 * Builds the text lines for the video link and the alarm-transfer link; nothing here opens or
 * writes a socket. Times come in as doubles, are split by DecodeDateTime and are set with
 * fixed-width numbers. For an alarm line, alarmTransferCode first decides whether the event makes
 * one, alarmTransferLine then formats it, and AlarmTransferQueue holds it until it is taken from
 * the front.
 */
#include "server/journal/links.h"

#include <cstdio>

#include "common/datetime.h"
#include "common/objecttypes.h"

namespace kavox::journal {

namespace {
// The width counts digits without the sign, and longer numbers are not cut: pad(-5, 3) gives
// "-005" and pad(1234, 3) gives "1234", which widens a fixed field.
std::string pad(int v, int width) {
    std::string s = std::to_string(v < 0 ? -v : v);
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
    return v < 0 ? "-" + s : s;
}
}  // namespace

std::string regionalDateTime(double dt) {
    const DateTimeParts p = DecodeDateTime(dt);
    std::string s = pad(p.day, 2) + "." + pad(p.month, 2) + "." + pad(p.year, 4);
    // Milliseconds take part in the test, so one millisecond past midnight still prints "
    // 0:00:00".
    if (p.hour == 0 && p.minute == 0 && p.second == 0 && p.msec == 0) return s;
    return s + " " + std::to_string(p.hour) + ":" + pad(p.minute, 2) + ":" + pad(p.second, 2);
}

std::string videoEventLine(double dt, int code, const std::string& name, int type, int num1, int num2, int num3) {
    std::string s = "[start] ";
    s += regionalDateTime(dt);
    s += ' ';
    s += std::to_string(code);
    s += " \"";
    s += name;
    s += "\" ";
    s += std::to_string(type) + " " + std::to_string(num1) + " " + std::to_string(num2) + " " + std::to_string(num3);
    s += "  [stop]";
    return s;
}

std::string cameraPacket(double now, const CameraSlots& slots) {
    const DateTimeParts p = DecodeDateTime(now);
    std::string s = "<LOMARMTV><DT>";
    s += pad(p.year, 4) + " " + pad(p.month, 2) + " " + pad(p.day, 2) + " " + pad(p.hour, 2) + " " +
         pad(p.minute, 2) + " " + pad(p.second, 2);
    s += "</DT>";
    // Empty slots are written too, so each camera keeps its number k + 1; a default slot has an
    // empty name and 000 twice.
    for (std::size_t k = 0; k < slots.size(); ++k) {
        const std::string n = std::to_string(k + 1);
        const CameraSlot& c = slots[k];
        s += "<CAM" + n + "><DEV>" + c.name + "</DEV><BL>" + pad(c.num2, 3) + "</BL><ADR>" + pad(c.num3, 3) +
             "</ADR></CAM" + n + ">";
    }
    s += "</LOMARMTV>";
    return s;
}

std::string monitorQueueText(const MonitorQueue& q) {
    std::string s = "start";
    for (int v : q) s += " " + std::to_string(v);
    return s + " finish";
}

std::string cameraGroupText(const std::string& name, bool on) {
    return "start " + name + (on ? " on" : " off") + " finish";
}

// No value means no line, whereas -1 and 0 are real transfer codes (136 and 137 of the first
// table). Callers must therefore test for presence, not for the value. The tables differ: 13
// counts only for the second type, 200, 136 and 137 only for the first.
std::optional<int> alarmTransferCode(int devType, int code) {
    if (devType == ObjectType::BlockInput) {
        switch (code) {
            case 1: return 45;
            case 10: return 42;
            case 11: return 44;
            case 20: return 40;
            case 21: return 41;
            case 200: return 43;
            case 136: return -1;
            case 137: return 0;
            default: return std::nullopt;
        }
    }
    if (devType == ObjectType::BlockInput2) {
        switch (code) {
            case 1: return 45;
            case 10: return 42;
            case 11:
            case 13: return 44;
            case 20: return 40;
            case 21: return 41;
            default: return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string alarmTransferLine(int kk, int nn, int num1, int num2, int num3, double dt, int transferCode) {
    const DateTimeParts p = DecodeDateTime(dt);
    // The three numbers run together without a separator, so 1, 2, 15 gives "010215".
    std::string s = std::to_string(kk) + "," + std::to_string(nn) + ",0," + pad(num1, 2) + pad(num2, 2) + pad(num3, 2);
    s += "," + pad(p.day, 2) + pad(p.month, 2) + pad(p.year, 4) + "," + pad(p.hour, 2) + pad(p.minute, 2) +
         pad(p.second, 2);
    s += ",0.0,0.0," + std::to_string(transferCode);
    return s;
}

void AlarmTransferQueue::push(std::string line) {
    // Making room before adding keeps the queue at 100 entries or fewer.
    if (lines_.size() >= kCapacity) lines_.pop_front();
    lines_.push_back(std::move(line));
}

}  // namespace kavox::journal
