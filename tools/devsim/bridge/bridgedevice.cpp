// Request handling of the simulated bridge. A write request is checked whole (record header,
// payload length against the command's layout) before it changes anything, so a refused
// request leaves the device as it was.
#include "tools/devsim/bridge/bridgedevice.h"

#include "bridge/bridgewire.h"

#include <algorithm>
#include <cstring>

namespace kavox::devsim::bridge {

using namespace kavox::serbridge;

BridgeDevice::BridgeDevice() : memory_(kMemoryBytes, 0) {}

void BridgeDevice::setSerial(const std::array<uint8_t, 5>& serial) {
    std::lock_guard lock(mutex_);
    // The serial lives in the same memory that the memory read command returns, so a later
    // writeMemory over this range replaces it.
    std::copy(serial.begin(), serial.end(), memory_.begin() + kIdentityAddress + kSerialOffset);
}

void BridgeDevice::writeMemory(uint16_t address, std::span<const uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    // Bytes past the end are dropped and do not wrap to address 0: four bytes written at 0xFFFE
    // store two.
    for (size_t i = 0; i < bytes.size() && address + i < kMemoryBytes; ++i)
        memory_[address + i] = bytes[i];
}

void BridgeDevice::setSaveStatusSequence(std::vector<uint16_t> statuses) {
    std::lock_guard lock(mutex_);
    // The list must never be empty, because the status command indexes it with size() - 1. An
    // empty argument becomes a single 0.
    statuses_ = statuses.empty() ? std::vector<uint16_t>{0} : std::move(statuses);
    statusPos_ = 0;
}

void BridgeDevice::setFaults(const Faults& faults) {
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

void BridgeDevice::attach(int channel, std::shared_ptr<ChannelModel> model) {
    std::lock_guard lock(mutex_);
    // A null model detaches the channel, as the send command tests the pointer before calling it.
    // Other channel numbers are ignored.
    if (channel >= 1 && channel <= kUartChannels) models_[channel] = std::move(model);
}

void BridgeDevice::pushInput(int channel, std::span<const uint8_t> bytes) {
    // The send command calls a model's transmit with this mutex held, so a model must append to
    // its reply argument there; calling pushInput from inside transmit would deadlock.
    std::lock_guard lock(mutex_);
    if (channel >= 1 && channel <= kUartChannels)
        input_[channel].insert(input_[channel].end(), bytes.begin(), bytes.end());
}

void BridgeDevice::setBulkData(std::vector<uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    bulk_ = std::move(bytes);
}

void BridgeDevice::setI2cReply(uint8_t address, uint8_t first, uint8_t second) {
    std::lock_guard lock(mutex_);
    i2c_[address] = {first, second};
}

void BridgeDevice::noteConnection() {
    std::lock_guard lock(mutex_);
    ++connections_;
}

std::vector<LoggedRequest> BridgeDevice::log() const {
    std::lock_guard lock(mutex_);
    return {log_.begin(), log_.end()};
}

void BridgeDevice::clearLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

ChannelSettings BridgeDevice::settings(int channel) const {
    std::lock_guard lock(mutex_);
    // Channel 0 can be asked for too, since the set-up commands store values under it.
    return channel >= 0 && channel <= kUartChannels ? settings_[channel] : ChannelSettings{};
}

std::vector<std::vector<uint8_t>> BridgeDevice::sent(int channel) const {
    std::lock_guard lock(mutex_);
    if (channel < 0 || channel > kUartChannels) return {};
    return {sent_[channel].begin(), sent_[channel].end()};
}

int BridgeDevice::connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

int BridgeDevice::savesCompleted() const {
    std::lock_guard lock(mutex_);
    return savesCompleted_;
}

// UART status reply: per channel 1..4 the rate divider, time-out high, time-out low, interval.
std::vector<uint8_t> BridgeDevice::statusPacket() const {
    std::vector<uint8_t> p;
    for (int ch = 1; ch <= kUartChannels; ++ch) {
        const ChannelSettings& s = settings_[ch];
        // A time-out of 300 ms (0x012C) goes out as 01 2C. Four bytes for each of four channels
        // make 16; channel 0 is not reported.
        p.insert(p.end(), {s.rate, uint8_t(s.timeoutMs >> 8), uint8_t(s.timeoutMs), s.interval});
    }
    return p;
}

// Runs one control call from start to end under the mutex, so a request and its log entry are
// never mixed with another. A write leaves its answer in pending_, and a separate read call
// fetches it. An unknown code falls through and is refused.
Reply BridgeDevice::handle(uint32_t code, std::span<const uint8_t> in, uint32_t outSize, LoggedRequest* logged) {
    std::lock_guard lock(mutex_);
    Reply reply;
    if (code == kIoctlBridgeWrite) {
        if (in.size() >= kRequestHeaderBytes && getU32(in.data()) == kDirectionWrite) {
            const uint32_t length = getU32(in.data() + 4);
            // The stated length must match the bytes received exactly. These tests stand before
            // the look at the command byte, and handleWrite reads payload bytes 0 and 1 without
            // checking again.
            if (length >= kPayloadMinBytes && length <= kPayloadMaxBytes && in.size() == kRequestHeaderBytes + length &&
                !faults_.refuseWrites && faults_.refuseCommand != in[kRequestHeaderBytes + 1])
                reply.accepted = handleWrite(in.subspan(kRequestHeaderBytes));
        }
    } else if (code == kIoctlBridgeRead) {
        if (in.size() == kRequestHeaderBytes && getU32(in.data()) == kDirectionRead &&
            getU32(in.data() + 4) == kReplyPacketBytes && outSize >= kReplyPacketBytes && !faults_.refuseReads) {
            reply.accepted = true;
            reply.out.assign(pending_.begin(), pending_.end());
            // A packet is handed out once; a second read without a new command gets 64 zero bytes
            // and is still accepted.
            pending_.fill(0);
        }
    } else if (code == kIoctlBridgeBulkRead) {
        // The size decides first, so the loop reads the seven words only from a record long enough
        // to hold them.
        bool valid = in.size() == kBulkReadRequestBytes;
        for (size_t i = 0; valid && i < 7; ++i)
            valid = getU32(in.data() + 4 * i) == kBulkReadRequestWords[i];
        if (valid && !faults_.refuseReads) {
            reply.accepted = true;
            // Takes from the front and keeps the rest: with 100 bytes stored and room for 64,
            // successive reads return 64, then 36, then an accepted empty reply.
            const size_t n = std::min<size_t>(outSize, bulk_.size());
            reply.out.assign(bulk_.begin(), bulk_.begin() + n);
            bulk_.erase(bulk_.begin(), bulk_.begin() + n);
        }
    }
    // Refused requests are logged as well, with accepted telling them apart.
    log_.push_back({std::chrono::steady_clock::now(), code, {in.begin(), in.end()}, outSize, reply.accepted});
    if (log_.size() > kLogMaxEntries) log_.pop_front();
    if (logged) *logged = log_.back();
    return reply;
}

// Acts on one write payload (byte 0 selector, byte 1 command); false refuses it unchanged.
bool BridgeDevice::handleWrite(std::span<const uint8_t> p) {
    const size_t len = p.size();
    const uint8_t sel = p[0];
    auto setPending = [this](std::span<const uint8_t> bytes) {
        // Clearing first keeps the tail of an earlier, longer reply out of a short one; input over
        // 64 bytes is cut.
        pending_.fill(0);
        std::copy_n(bytes.begin(), std::min(bytes.size(), pending_.size()), pending_.begin());
    };
    switch (p[1]) {
        case kCmdInit:
            // Only the form is checked; the command changes nothing in the device.
            return len == 5 && sel == 0;
        case kCmdUartSend: {
            // The selector is the number of data bytes: 5 bytes for a channel make a payload of 8.
            // The length test comes first, which also guarantees that p[2] exists.
            if (len != size_t(sel) + 3 || sel == 0 || p[2] < 1 || p[2] > kUartChannels) return false;
            const int ch = p[2];
            const std::span<const uint8_t> frame = p.subspan(3);
            // A new request on a master channel starts a new reply: the input buffer is emptied.
            input_[ch].clear();
            sent_[ch].emplace_back(frame.begin(), frame.end());
            if (sent_[ch].size() > kLogMaxEntries) sent_[ch].pop_front();
            // The model sees the settings in force at this moment and writes straight into the
            // emptied input buffer. Without a model the frame is only recorded.
            if (models_[ch]) models_[ch]->transmit(ch, settings_[ch], frame, input_[ch]);
            return true;
        }
        case kCmdUartInput: {
            if (len != 2 || sel < 1 || sel > kUartChannels) return false;
            std::vector<uint8_t>& buf = input_[sel];
            // With 100 bytes waiting, the first request yields 63 and the next 37; byte 63 of the
            // packet carries that count, so an empty buffer shows as 0.
            const size_t n = std::min(buf.size(), kShortInputMaxBytes);
            std::array<uint8_t, 64> packet{};
            std::copy_n(buf.begin(), n, packet.begin());
            packet[63] = uint8_t(n);
            buf.erase(buf.begin(), buf.begin() + n);
            setPending(packet);
            return true;
        }
        case kCmdI2cWrite:
            return len == 5;
        case kCmdI2cRead:
            if (len != 3) return false;
            setPending(i2c_[sel]);
            return true;
        case kCmdUartRate:
            // Channel 0 passes here, unlike in the send and input commands, and has its own slot;
            // it does not set the other four.
            if (len != 3 || sel > kUartChannels) return false;
            settings_[sel].rate = p[2];
            return true;
        case kCmdUartTimeout:
            if (len != 4 || sel > kUartChannels) return false;
            settings_[sel].timeoutMs = uint16_t(p[2] << 8 | p[3]);
            return true;
        case kCmdUartInterval:
            if (len != 3 || sel > kUartChannels) return false;
            settings_[sel].interval = p[2];
            return true;
        case kCmdUartStatus:
            if (len != 2 || sel != 0) return false;
            setPending(statusPacket());
            return true;
        case kCmdSave:
            if (len != 5 || sel != 1) return false;
            // Each storing start replays the status sequence from its first entry and forgets an
            // earlier success.
            statusPos_ = 0;
            stored_ = false;
            return true;
        case kCmdSaveStatus: {
            if (len != 5 || sel != 1) return false;
            // The index stops at the last entry: a sequence of 0, 1 answers 0, 1, 1 and so on.
            uint16_t status = statuses_[std::min(statusPos_, statuses_.size() - 1)];
            ++statusPos_;
            if (faults_.reportFailure) status |= kSaveStatusFailedBit;
            // Compared after the failure bit is added, so a status of 1 turned into 0x21 does not
            // count as stored.
            stored_ = status == kSaveStatusStored;
            const uint8_t packet[2] = {uint8_t(status >> 8), uint8_t(status)};
            setPending(packet);
            return true;
        }
        case kCmdSaveEnd:
            if (len != 2 || sel != 0) return false;
            // The end request is accepted either way, but counts only when the latest status was
            // the stored one. Clearing the flag keeps a repeated end from counting twice.
            if (stored_) ++savesCompleted_;
            stored_ = false;
            return true;
        case kCmdMemoryRead: {
            if (len != 5 || sel != 0 || p[4] != 0x40) return false;
            const size_t address = size_t(p[2]) << 8 | p[3];
            // The block must lie wholly inside memory, so 0xFFC0 is the highest address accepted.
            if (address + 64 > kMemoryBytes) return false;
            setPending(std::span<const uint8_t>(memory_).subspan(address, 64));
            return true;
        }
        default:
            return false;
    }
}

}  // namespace kavox::devsim::bridge
