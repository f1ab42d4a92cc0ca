// The twelve exports: argument tests, the command payloads, the device's waits and the result
// codes. Every call opens the bridge, passes its requests and closes it again on every path.
#include "bridge/serbridge.h"

#include "bridge/bridgewire.h"
#include "bridge/driver.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace kavox::serbridge {
namespace {

// Waits after a write request before the next request, in ms: the bridge needs them to act.
constexpr unsigned kInitWaitMs = 10;
constexpr unsigned kCommandWaitMs = 30;
constexpr unsigned kStatusWaitMs = 50;
constexpr unsigned kMemoryWaitMs = 50;

// SaveUartSettings asks the storing status at most this many times (at least 50 ms each, so it
// gives up after at least 2 s). A bridge that works stores its settings within a few passes; the
// server calls this once at start-up on its main thread, so a bridge that never reports the
// settings stored must not hold the start-up for longer than that.
constexpr int kSaveStatusPassesMax = 40;
// Returned when the bound is reached: distinct from the codes 1..7 that name a refused request.
constexpr int kSaveNotStoredCode = 8;

constexpr int kSendPacketMaxBytes = 61;  // 61 data bytes + 3 = the largest payload, 64
constexpr unsigned kUartChannelMax = 4;
constexpr int kMemoryReadMaxBytes = 16834;  // the established limit: 16834, not 16384
constexpr size_t kMemoryBlockBytes = 64;

void sleepMs(unsigned ms) {
    timespec left{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

bool indexValid(int index) {
    return index >= 0 && index < kDeviceSlots;
}

// Opens the bridge of a slot; an empty slot cannot be opened.
bool openIndex(int index, Device& dev) {
    return OpenDevice(DevicePaths[index], dev);
}

// Passes a write request (Direction 0) with the payload.
bool writeRequest(const Device& dev, const uint8_t* payload, size_t length) {
    uint8_t req[kWriteRequestMaxBytes];
    putU32(req, kDirectionWrite);
    putU32(req + 4, uint32_t(length));
    std::memcpy(req + kRequestHeaderBytes, payload, length);
    return Control(dev, kIoctlBridgeWrite, req, uint32_t(kRequestHeaderBytes + length), nullptr, 0);
}

template <size_t N>
bool writeRequest(const Device& dev, const uint8_t (&payload)[N]) {
    static_assert(N >= kPayloadMinBytes && N <= kPayloadMaxBytes);
    return writeRequest(dev, payload, N);
}

// Passes a read request (Direction 1, Length 64); the reply packet goes to reply (64 bytes).
bool readRequest(const Device& dev, uint8_t* reply) {
    uint8_t req[kRequestHeaderBytes];
    putU32(req, kDirectionRead);
    putU32(req + 4, uint32_t(kReplyPacketBytes));
    return Control(dev, kIoctlBridgeRead, req, sizeof req, reply, uint32_t(kReplyPacketBytes));
}

// Closes the bridge when the scope ends, on every path.
struct OpenBridge {
    Device dev;
    ~OpenBridge() { CloseDevice(dev); }
};

// A zero-filled 64-byte reply buffer, freed when the scope ends.
struct ReplyBuffer {
    uint8_t* bytes = static_cast<uint8_t*>(std::calloc(1, kReplyPacketBytes));
    ~ReplyBuffer() { std::free(bytes); }
};

// One write request on one bridge followed by the wait: the body of the four set-up exports
// and SendPacket. 0, 2 or 4.
int simpleWrite(int index, const uint8_t* payload, size_t length, unsigned waitMs) {
    OpenBridge b;
    if (!openIndex(index, b.dev)) return 2;
    if (!writeRequest(b.dev, payload, length)) return 4;
    sleepMs(waitMs);
    return 0;
}

// Reads count bytes of bridge memory from address in 64-byte blocks. 0 on success; 1 bad count
// or address range; 2 no bridge; 3 no working memory; 4 a block request refused; 5 a block read
// failed. buffer is written only on success.
int ReadDeviceMemory(int index, unsigned address, int count, uint8_t* buffer) {
    if (count < 1 || count > kMemoryReadMaxBytes) return 1;
    const size_t rounded = (size_t(count) + kMemoryBlockBytes - 1) / kMemoryBlockBytes * kMemoryBlockBytes;
    if (address + rounded > 0x10000) return 1;  // block addresses are 16 bits wide
    if (!buffer) return 3;
    OpenBridge b;
    if (!openIndex(index, b.dev)) return 2;
    struct Work {
        uint8_t* bytes;
        ~Work() { std::free(bytes); }
    } work{static_cast<uint8_t*>(std::calloc(1, rounded))};
    if (!work.bytes) return 3;
    for (size_t off = 0; off < rounded; off += kMemoryBlockBytes, address += kMemoryBlockBytes) {
        const uint8_t payload[5] = {0x00, kCmdMemoryRead, uint8_t(address >> 8), uint8_t(address),
                                    uint8_t(kMemoryBlockBytes)};
        if (!writeRequest(b.dev, payload)) return 4;
        sleepMs(kMemoryWaitMs);
        if (!readRequest(b.dev, work.bytes + off)) return 5;
    }
    std::memcpy(buffer, work.bytes, size_t(count));
    return 0;
}

}  // namespace
}  // namespace kavox::serbridge

using namespace kavox::serbridge;

// Load-time entry: lists the bridges once. Never fails, so a missing bridge or folder never
// stops a program from loading.
__attribute__((constructor)) static void serbridgeLoad() {
    EnumerateDevices();
}

// Pointer arguments are tested only for null: Linux offers no honest test of whether a user
// pointer is writable, and a program that passes a wild pointer is already broken.

extern "C" {

int InitDevice(int index) {
    if (!indexValid(index)) return 0;
    const uint8_t payload[] = {0x00, kCmdInit, 0x00, 0x00, 0x00};
    return simpleWrite(index, payload, sizeof payload, kInitWaitMs) == 0 ? 1 : 0;
}

int SendI2C(int index, unsigned char address, unsigned char p1, unsigned char p2, unsigned char p3) {
    if (!indexValid(index)) return 0;
    const uint8_t payload[] = {address, kCmdI2cWrite, p1, p2, p3};
    return simpleWrite(index, payload, sizeof payload, kCommandWaitMs) == 0 ? 1 : 0;
}

int ReceiveI2C(int index, unsigned char address, unsigned char p1, unsigned char* first, unsigned char* second) {
    if (!indexValid(index) || !first || !second) return 0;
    OpenBridge b;
    if (!openIndex(index, b.dev)) return 0;
    const uint8_t payload[] = {address, kCmdI2cRead, p1};
    if (!writeRequest(b.dev, payload)) return 0;
    sleepMs(kCommandWaitMs);
    ReplyBuffer reply;
    if (!reply.bytes || !readRequest(b.dev, reply.bytes)) return 0;
    *first = reply.bytes[0];
    *second = reply.bytes[1];
    return 1;
}

int GetShortInputBuffer(int index, unsigned char channel, unsigned char* buffer) {
    if (!indexValid(index) || !buffer) return 1;
    OpenBridge b;
    if (!openIndex(index, b.dev)) return 2;
    const uint8_t payload[] = {channel, kCmdUartInput};
    if (!writeRequest(b.dev, payload)) return 3;
    sleepMs(kCommandWaitMs);
    ReplyBuffer reply;
    if (!reply.bytes) return 4;
    if (!readRequest(b.dev, reply.bytes)) return 5;
    std::memcpy(buffer, reply.bytes, kReplyPacketBytes);
    return 0;
}

int GetLargeInputBuffer(int index, unsigned char count, int size, unsigned char* buffer) {
    if (!indexValid(index) || !buffer || size < 0) return 1;
    OpenBridge b;
    if (!openIndex(index, b.dev)) return 2;
    // (2 x count - 1) mod 256: count 0 and count 128 both give FF.
    const uint8_t payload[] = {kLargeBufferI2cAddress, kCmdI2cWrite, 0xFF, 0x00, uint8_t(2 * count - 1)};
    if (!writeRequest(b.dev, payload)) return 3;
    sleepMs(kCommandWaitMs);
    uint8_t bulk[kBulkReadRequestBytes];
    for (size_t i = 0; i < kBulkReadWords; ++i)
        putU32(bulk + 4 * i, kBulkReadRequestWords[i]);
    if (!Control(b.dev, kIoctlBridgeBulkRead, bulk, sizeof bulk, buffer, uint32_t(size))) return 4;
    return 0;
}

int SendPacket(int index, unsigned char channel, unsigned char n, const unsigned char* data) {
    if (!indexValid(index) || n == 0 || n > kSendPacketMaxBytes || !data) return 1;
    uint8_t payload[kPayloadMaxBytes];
    payload[0] = n;
    payload[1] = kCmdUartSend;
    payload[2] = channel;
    std::memcpy(payload + 3, data, n);
    return simpleWrite(index, payload, size_t(n) + 3, kCommandWaitMs);
}

int SetUartMasterRate(int index, unsigned char channel, unsigned char rate) {
    if (!indexValid(index) || channel > kUartChannelMax) return 1;
    const uint8_t payload[] = {channel, kCmdUartRate, rate};
    return simpleWrite(index, payload, sizeof payload, kCommandWaitMs);
}

int SetUartMasterTimeout(int index, unsigned char channel, unsigned short timeout) {
    if (!indexValid(index) || channel > kUartChannelMax) return 1;
    const uint8_t payload[] = {channel, kCmdUartTimeout, uint8_t(timeout >> 8), uint8_t(timeout)};
    return simpleWrite(index, payload, sizeof payload, kCommandWaitMs);
}

int SetUartMasterInterval(int index, unsigned char channel, unsigned char interval) {
    if (!indexValid(index) || channel > kUartChannelMax) return 1;
    const uint8_t payload[] = {channel, kCmdUartInterval, interval};
    return simpleWrite(index, payload, sizeof payload, kCommandWaitMs);
}

int GetUartStatus(int index, unsigned char* buffer) {
    if (!indexValid(index) || !buffer) return 1;
    OpenBridge b;
    if (!openIndex(index, b.dev)) return 2;
    const uint8_t payload[] = {0x00, kCmdUartStatus};
    if (!writeRequest(b.dev, payload)) return 3;
    sleepMs(kCommandWaitMs);
    ReplyBuffer reply;
    if (!reply.bytes) return 4;
    if (!readRequest(b.dev, reply.bytes)) return 5;
    std::memcpy(buffer, reply.bytes, 16);
    return 0;
}

int SaveUartSettings(int index) {
    if (!indexValid(index)) return 1;
    OpenBridge b;
    if (!openIndex(index, b.dev)) return 2;
    const uint8_t start[] = {0x01, kCmdSave, 0x00, 0x00, 0x00};
    if (!writeRequest(b.dev, start)) return 3;
    sleepMs(kCommandWaitMs);
    ReplyBuffer reply;
    if (!reply.bytes) return 4;
    const uint8_t status[] = {0x01, kCmdSaveStatus, 0x00, 0x00, 0x00};
    bool stored = false;
    for (int pass = 0; pass < kSaveStatusPassesMax && !stored; ++pass) {
        if (!writeRequest(b.dev, status)) return 5;
        sleepMs(kStatusWaitMs);
        if (!readRequest(b.dev, reply.bytes)) continue;  // a failed read is a pass without status 1
        const unsigned value = unsigned(reply.bytes[0]) * 256 + reply.bytes[1];
        if (value & kSaveStatusFailedBit) return 6;  // tested before the comparison with 1
        stored = value == kSaveStatusStored;
    }
    if (!stored) return kSaveNotStoredCode;
    const uint8_t end[] = {0x00, kCmdSaveEnd};
    return writeRequest(b.dev, end) ? 0 : 7;
}

int GetDeviceID(int index, unsigned char* buffer) {
    if (!indexValid(index) || !buffer) return 1;
    return ReadDeviceMemory(index, kIdentityAddress, int(kIdentityBytes), buffer);
}

}  // extern "C"
