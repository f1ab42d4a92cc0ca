// A scriptable Kavo serial line: devices by address that answer requests with scripted replies or
// as a plain sensor model of a given kind (sensor.h), and misbehave on purpose when told to
// (silence, a late or split reply, noise before the frame, a bad checksum, another device's
// address in the reply, no acknowledgements).
#pragma once

#include "tools/devsim/core/model.h"
#include "tools/devsim/core/wire.h"
#include "tools/devsim/kavo/blockmodels.h"
#include "tools/devsim/kavo/sensor.h"
#include "tools/devsim/kavo/unit.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavox::devsim::kavo {

constexpr uint8_t kAckCode = wire::kAckCode;

struct Reply {
    uint8_t code = kAckCode;
    std::vector<uint8_t> payload;
};

// How one device on the line behaves.
struct DeviceScript {
    std::map<uint8_t, Reply> replies;  // by request command byte; they come before the sensor's
    std::optional<Sensor> sensor;      // answers what has no scripted reply, when set
    std::optional<Unit> unit;          // the same for a multi-input unit (unit.h)
    std::optional<PemoBlock> pemo;     // the same for a Pemo-IP block (blockmodels.h)
    std::optional<ProcessingUnit> procUnit;  // and for a processing unit (blockmodels.h)
    bool ackOthers = true;             // commands without a scripted reply get an acknowledgement
                                       // (a sensor: are carried out and acknowledged)
    bool answersBroadcast = false;     // also answers requests to address 255
    bool silent = false;               // never answers
    int lateMs = 0;                    // delay before the reply starts, ms
    size_t splitAt = 0;                // > 0: the reply goes in two pieces, this many bytes first
    int splitGapMs = 0;                // pause between the two pieces, ms
    std::vector<uint8_t> noise;        // bytes sent right before the frame
    bool badChecksum = false;          // checksum off by one
    int replyAddr = -1;                // address put in the reply; -1: the device's own
    wire::ReplySum sumForm = wire::ReplySum::Full;
};

// One piece of an answer: bytes and when they go out (ms after the request arrived).
struct Piece {
    std::vector<uint8_t> bytes;
    int delayMs = 0;
};

// The answer a device with the given script and address gives to a request (empty: none); a
// sensor's state follows the commands it carries out.
std::vector<Piece> Answer(DeviceScript& script, uint8_t addr, const wire::KavoRequest& request);

// Applies one option of the devsim script to a device ("reply 22 31 12 80 01", "ack all",
// "ack none", "broadcast", "silent", "late 300", "split 3 40", "noise 00 55", "badsum",
// "wrongaddr 6", "sumform noaddr", the sensor settings of sensor.h such as "kind gulen",
// "alarm on", "setting 1 35", the unit settings of unit.h such as "kind concentrator",
// "alarm 2", and "kind pemo" (also answers address 255), "kind brisam", "kind ombra" with the
// settings of blockmodels.h; numbers of bytes in hex, times in decimal ms). "silent", "badsum"
// and "broadcast" take "on" or "off" too, so a running device can be set back.
// Returns an error text, or nothing on success.
std::optional<std::string> ApplyOption(std::string_view option, DeviceScript& script);

class KavoLine : public LineModel {
public:
    void setDevice(uint8_t addr, DeviceScript script);
    void removeDevice(uint8_t addr);
    // Changes a device in place (creates it with defaults when missing).
    template <class Fn>
    void editDevice(uint8_t addr, Fn&& fn) {
        std::lock_guard lock(mu_);
        fn(devices_[addr]);
    }

    // Requests decoded so far, in order of arrival.
    std::vector<wire::KavoRequest> requests() const;
    void clearRequests();

    void onBytes(std::span<const uint8_t> bytes, LineOutput& out) override;
    // "<addr> [option]": the device at addr (1-255), created with defaults, and one option of it.
    std::optional<std::string> device(const std::vector<std::string_view>& words) override;
    std::vector<Heard> heard() const override;  // by request address, broadcasts as "255"
    void clearHeard() override { clearRequests(); }

private:
    mutable std::mutex mu_;
    std::map<uint8_t, DeviceScript> devices_;
    std::vector<wire::KavoRequest> log_;
    FrameStream stream_;
};

}  // namespace kavox::devsim::kavo
