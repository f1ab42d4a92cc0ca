// Wire facts of the bridge driver interface, shared by the serbridge library and the bridge
// simulator: the three control codes, the request records they carry, the command bytes, and the
// framing of one control call on a SOCK_SEQPACKET socket. Header-only; no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kavox::serbridge {

// Control codes (device type 0x22, FILE_ANY_ACCESS). Passed unchanged as the ioctl request
// number of a character device and as the code word of a socket message.
constexpr uint32_t kIoctlBridgeWrite = 0x222050;     // function 0x814, buffered
constexpr uint32_t kIoctlBridgeRead = 0x22204C;      // function 0x813, buffered
constexpr uint32_t kIoctlBridgeBulkRead = 0x222086;  // function 0x821, output direct

// BridgeRequest: u32 Direction, u32 Length, then Length payload bytes (write only); little-endian.
constexpr uint32_t kDirectionWrite = 0;
constexpr uint32_t kDirectionRead = 1;
constexpr size_t kRequestHeaderBytes = 8;
constexpr size_t kPayloadMinBytes = 2;
constexpr size_t kPayloadMaxBytes = 64;
constexpr size_t kWriteRequestMaxBytes = kRequestHeaderBytes + kPayloadMaxBytes;  // 72
// A read request asks for one reply packet of this size.
constexpr size_t kReplyPacketBytes = 64;

// BulkReadRequest: nine u32 words (36 bytes): 3, 512, 1024, 1, 0, 1, 1 and two reserved words,
// which we send as 0.
constexpr size_t kBulkReadWords = 9;
constexpr size_t kBulkReadRequestBytes = kBulkReadWords * 4;
constexpr uint32_t kBulkReadRequestWords[kBulkReadWords] = {3, 512, 1024, 1, 0, 1, 1, 0, 0};

// Command byte (payload byte 1) of each write request. Byte 0 is the selector: channel, I2C
// address or count, by command.
constexpr uint8_t kCmdInit = 0x05;
constexpr uint8_t kCmdI2cWrite = 0x07;  // SendI2C; GetLargeInputBuffer writes to address 0x7A
constexpr uint8_t kCmdI2cRead = 0x09;
constexpr uint8_t kCmdMemoryRead = 0x0B;  // 00 0B addrHi addrLo 40: one 64-byte block
constexpr uint8_t kCmdSave = 0x01;        // 01 01 00 00 00 starts storing the UART settings
constexpr uint8_t kCmdSaveStatus = 0x00;  // 01 00 00 00 00 asks the storing status
constexpr uint8_t kCmdSaveEnd = 0xFF;     // 00 FF ends the storing
constexpr uint8_t kCmdUartSend = 0x80;    // n 80 channel data[n]
constexpr uint8_t kCmdUartInput = 0x81;   // channel 81: short input buffer, byte 63 = count
constexpr uint8_t kCmdUartRate = 0x8C;
constexpr uint8_t kCmdUartTimeout = 0x8D;  // time-out high byte first
constexpr uint8_t kCmdUartInterval = 0x8E;
constexpr uint8_t kCmdUartStatus = 0xC0;
constexpr uint8_t kLargeBufferI2cAddress = 0x7A;

// Storing status (reply bytes 0 and 1, high byte first): 1 means stored; bit 0x20 means failed.
constexpr uint16_t kSaveStatusStored = 0x0001;
constexpr uint16_t kSaveStatusFailedBit = 0x0020;

// Device memory: the identity block starts at 0x400; bytes 3..7 of it are the serial number.
constexpr uint16_t kIdentityAddress = 0x400;
constexpr size_t kIdentityBytes = 128;
constexpr size_t kSerialOffset = 3;
constexpr size_t kSerialBytes = 5;

// One control call on a SOCK_SEQPACKET socket is one message each way.
//   request: u32 code, u32 output size, then the input bytes (input size = message size - 8)
//   reply:   u32 status (0 done, anything else refused), then the output bytes (at most the
//            output size asked for)
// All words little-endian. Message boundaries keep a request whole: the peer accepts or refuses
// it as one unit.
constexpr size_t kSocketRequestHeaderBytes = 8;
constexpr size_t kSocketReplyHeaderBytes = 4;
constexpr uint32_t kStatusDone = 0;
constexpr uint32_t kStatusRefused = 1;

inline void putU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline uint32_t getU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Writes the socket request header into out (8 bytes).
inline void encodeSocketRequestHeader(uint8_t* out, uint32_t code, uint32_t outSize) {
    putU32(out, code);
    putU32(out + 4, outSize);
}

// Reads a socket request message; false when it is shorter than its header.
struct SocketRequest {
    uint32_t code = 0;
    uint32_t outSize = 0;
    const uint8_t* in = nullptr;
    size_t inSize = 0;
};
inline bool decodeSocketRequest(const uint8_t* msg, size_t size, SocketRequest& req) {
    if (size < kSocketRequestHeaderBytes) return false;
    req.code = getU32(msg);
    req.outSize = getU32(msg + 4);
    req.in = msg + kSocketRequestHeaderBytes;
    req.inSize = size - kSocketRequestHeaderBytes;
    return true;
}

}  // namespace kavox::serbridge
