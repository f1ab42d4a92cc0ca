// One simulated USB bridge: device memory with the identity block, four UART channels with their
// rate divider, reply time-out and interval, the settings-storing status sequence, and fault
// switches. It answers control calls (code, input record, output size) exactly as the bridge
// driver interface carries them; BridgeServer puts it behind a socket. Thread-safe: the server
// thread handles requests while a test configures and inspects the device.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace kavox::devsim::bridge {

constexpr int kUartChannels = 4;            // channels 1..4; 0 is accepted by the set-up commands
constexpr size_t kMemoryBytes = 0x10000;    // 16-bit block addresses
constexpr size_t kShortInputMaxBytes = 63;  // byte 63 of the short input reply is the count
constexpr size_t kLogMaxEntries = 10000;    // requests kept for inspection (the latest)

struct ChannelSettings {
    uint8_t rate = 0;        // divider: baud = 5,000,000 / rate
    uint16_t timeoutMs = 0;  // reply time-out
    uint8_t interval = 0;
};

// What sits on a UART channel's line: a block-line device model, a pty bridge to another
// simulator, or a scripted answerer. transmit runs on the server thread with the device locked;
// bytes appended to reply land in the channel's input buffer. Bytes that arrive later from
// another thread go through BridgeDevice::pushInput.
class ChannelModel {
public:
    virtual ~ChannelModel() = default;
    virtual void transmit(int channel, const ChannelSettings& settings, std::span<const uint8_t> frame,
                          std::vector<uint8_t>& reply) = 0;
};

struct Faults {
    bool refuseWrites = false;   // every write request is refused
    int refuseCommand = -1;      // write requests with this command byte are refused (-1: none)
    bool refuseReads = false;    // read and bulk-read requests are refused
    bool reportFailure = false;  // every storing status carries the failure bit 0x20
};

struct LoggedRequest {
    std::chrono::steady_clock::time_point at;  // when the request arrived
    uint32_t code = 0;
    std::vector<uint8_t> in;  // the input record as received
    uint32_t outSize = 0;
    bool accepted = false;
};

struct Reply {
    bool accepted = false;
    std::vector<uint8_t> out;
};

class BridgeDevice {
public:
    BridgeDevice();

    // Configuration.
    void setSerial(const std::array<uint8_t, 5>& serial);  // memory 0x403..0x407
    void writeMemory(uint16_t address, std::span<const uint8_t> bytes);
    // Replies to successive status requests after each storing start; the last one repeats.
    void setSaveStatusSequence(std::vector<uint16_t> statuses);
    void setFaults(const Faults& faults);
    void attach(int channel, std::shared_ptr<ChannelModel> model);  // channel 1..4
    void pushInput(int channel, std::span<const uint8_t> bytes);    // bytes the line sent
    void setBulkData(std::vector<uint8_t> bytes);                   // what a bulk read returns
    void setI2cReply(uint8_t address, uint8_t first, uint8_t second);

    // One control call; the request as logged goes to *logged when given.
    Reply handle(uint32_t code, std::span<const uint8_t> in, uint32_t outSize, LoggedRequest* logged = nullptr);
    void noteConnection();

    // Inspection.
    std::vector<LoggedRequest> log() const;
    void clearLog();
    ChannelSettings settings(int channel) const;                // 0..4
    std::vector<std::vector<uint8_t>> sent(int channel) const;  // frames put on the line (the latest)
    int connections() const;                                    // opens seen, test opens included
    int savesCompleted() const;                                 // end requests after status 1

private:
    bool handleWrite(std::span<const uint8_t> payload);
    std::vector<uint8_t> statusPacket() const;

    mutable std::mutex mutex_;
    std::vector<uint8_t> memory_;
    std::array<ChannelSettings, kUartChannels + 1> settings_{};
    std::array<std::vector<uint8_t>, kUartChannels + 1> input_{};
    std::array<std::deque<std::vector<uint8_t>>, kUartChannels + 1> sent_{};
    std::array<std::shared_ptr<ChannelModel>, kUartChannels + 1> models_{};
    std::array<std::array<uint8_t, 2>, 256> i2c_{};
    std::vector<uint8_t> bulk_;
    std::vector<uint16_t> statuses_{0x0001};
    size_t statusPos_ = 0;
    bool stored_ = false;                // the last status reply was "stored"
    std::array<uint8_t, 64> pending_{};  // the reply packet the next read returns
    Faults faults_;
    std::deque<LoggedRequest> log_;
    int connections_ = 0;
    int savesCompleted_ = 0;
};

}  // namespace kavox::devsim::bridge
