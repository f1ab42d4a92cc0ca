// Start-up's search for the USB bridge of the Lomar-M-Ulmen complex and the set-up of its four
// UART channels. The bridge library's calls come through BridgeCalls, so tests give a fake.
#pragma once

#include <string>

namespace kavox::startup {

// The bridge library's calls that start-up and the block-line poll use (0 is success for each).
class BridgeCalls {
public:
    virtual ~BridgeCalls() = default;
    virtual int GetDeviceID(int index, unsigned char* buffer) = 0;  // buffer: 128 bytes
    virtual int SetUartMasterRate(int index, unsigned char channel, unsigned char rate) = 0;
    virtual int SetUartMasterTimeout(int index, unsigned char channel, unsigned short timeout) = 0;
    virtual int SaveUartSettings(int index) = 0;
    // n bytes (1..61) sent on the channel.
    virtual int SendPacket(int index, unsigned char channel, unsigned char n, const unsigned char* data) = 0;
    // The channel's 64-byte input buffer; byte 63 is the count of bytes received.
    virtual int GetShortInputBuffer(int index, unsigned char channel, unsigned char* buffer) = 0;
    // count bytes asked for, then size bytes read into buffer.
    virtual int GetLargeInputBuffer(int index, unsigned char count, int size, unsigned char* buffer) = 0;
};

// The calls of the linked bridge library.
BridgeCalls& LibraryBridgeCalls();

inline constexpr int kBridgeDevices = 4;           // device indexes searched, 0..3
inline constexpr int kBridgeIdTries = 3;           // identity queries per device
inline constexpr unsigned kBridgeIdPauseMs = 100;  // pause before every identity query

// Identity text of a device: bytes 3..7 of its identifier as "%02X %02X %02X %02X %02X".
std::string BridgeIdentity(const unsigned char* id);

// The first device 0..3 whose identity equals serNum, or -1. Each device gets up to three
// queries, each after a 100 ms pause (through the clock, so tests pass it at once).
int FindBridge(BridgeCalls& calls, const std::string& serNum);

// Channels 1..4 in turn: the rate byte (speed + 2) and then the time-out; stops at the first
// result that is not 0 and returns it. When all eight calls gave 0, saves the settings and
// returns 0. A failed save is not reported (its result is ignored, as the set-up always did).
int SetUpBridge(BridgeCalls& calls, int device, int speed, int timeoutMs);

// "Устройство: %s  Скорость: %d  Таймаут: %d" with the baud rate 5,000,000 / (speed + 2).
std::string BridgeStatusText(const std::string& serNum, int speed, int timeoutMs);

// The command gauge's maximum per enabled channel: 470, or 470 / (timeout / 50) from 50 ms on,
// divided by the number of enabled channels when there is at least one.
int BridgeGaugeMax(int timeoutMs, int enabledChannels);

// The operator text of a bridge result code, followed by " Код = " and the code.
std::string BridgeResultText(int code);

}  // namespace kavox::startup
