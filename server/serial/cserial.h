// The server's serial-port class: one instance per port (a Kavo line, an Ulmen block line, the
// video matrix, the Voskel unit, the ADAM relay modules, the display boards), with the send and
// read operations of every device family. The byte layouts live in frames.h.
//
// Port N is <program folder>/ports/COMN, a link to a tty, and nothing else: without the link there
// is no such port, so a real UART is reached only when someone links it on purpose.
// The line is raw 8N1 with no flow control and no line-signal handshakes; the rate is set through
// termios2 so that rates such as 3125 and 250000 Bd work. All I/O is non-blocking: a read takes
// what has arrived, a write waits at most kWriteWaitMs for the driver to take the bytes.
// Main thread only; no lock.
#pragma once

#include "server/serial/frames.h"
#include "server/serial/portdevice.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace kavox::serial {

class CSerial {
public:
    // Longest a write waits for the driver to accept its bytes.
    static constexpr int kWriteWaitMs = 200;

    CSerial();  // over the tty of its port (TtyDevice)
    ~CSerial();
    // Puts another device beneath the port (tests: a scripted line); the port is closed first.
    void SetDevice(std::unique_ptr<PortDevice> device);
    CSerial(const CSerial&) = delete;
    CSerial& operator=(const CSerial&) = delete;

    // Result of the last state-poll write of the line poll (1 written, 0 not).
    int LastWriteOk = 1;
    // Rate given to the last Open, also when the port was already open; 4800 enables the preamble.
    int Baud = 0;

    // The path port N maps to: <program folder>/ports/COMN.
    static std::string PortPath(int port);

    // 1 when open (also when it already was; then only Baud changes), 0 on failure (stays closed).
    int Open(int port, int baud);
    // Closes the device and forgets its descriptor; returns 1 (also when it was not open).
    int Close();
    bool IsOpen() const { return Opened != 0 && device_->isOpen(); }

    // ---- raw I/O (0 when the port is not open) ----
    int WriteByte(uint8_t byte);                    // 1 in every case when open
    int WriteRaw(const uint8_t* buf, int count);    // bytes written; 0 when the wait ran out
    int WriteBytes(const uint8_t* buf, int count);  // one WriteByte per byte; returns count
    int Write(const uint8_t* buf, int count);       // WriteRaw when open
    int InQueue();                                  // received bytes waiting
    int Read(uint8_t* buf, int max);                // min(max, waiting) bytes; 0 when none
    int SendWakeup();                               // FF FF FF at 4800 Bd only

    // ---- Kavo requests: true only when the whole frame was written ----
    // Each first drops what is still waiting from an earlier reply, so a late reply can never be
    // read as the answer to this request. With wake set, the preamble goes first (at 4800 Bd).
    bool SendRequest(uint8_t addr, uint8_t cmd, uint8_t value, bool wake);
    bool SendRequest2(uint8_t addr, uint8_t cmd, uint8_t d1, uint8_t d2, bool wake);
    bool SendShortCmd(uint8_t addr, uint8_t cmd, bool wake);
    bool SendExtCmd(uint8_t addr, uint8_t cmd, bool wake);
    bool SendExtCmd1(uint8_t addr, uint8_t cmd, uint8_t value, bool wake);
    bool SendCommand20(uint8_t addr, int a, int b, int flags, bool wake);
    bool SendZoneMask(uint8_t addr, int z0, int z1, int z2, int z3, bool wake);
    bool SendCommand2C(uint8_t addr, int a, int b, bool wake);
    bool SendCommand2F(uint8_t addr, int a, int b, int c, int d, bool wake);
    bool SendCommand2Fb(uint8_t addr, int a, int b, int c, int d, bool wake);
    bool SendConfig7(uint8_t addr, const TFilterSetup& setup, bool wake);
    bool SendSettings2(uint8_t addr, int a, int value, int b, bool wake);
    bool SendExtConfig23(uint8_t addr, std::span<const int, 19> values, bool wake);
    bool SendExtConfig12(uint8_t addr, std::span<const int, 10> values, bool wake);
    bool SendBodSetup(uint8_t addr, int kind, std::span<const uint8_t> unitMap, uint8_t p1, uint8_t p2, bool wake);
    bool SendDk(uint8_t addr, bool wake);
    bool SendPoll(uint8_t addr, bool wake);
    bool SendPultEnd(uint8_t addr, bool wake);
    bool SendCommand24(uint8_t addr, bool wake);
    bool SendOff(uint8_t addr, bool wake);
    bool SendOn(uint8_t addr, bool wake);
    bool SendPultStart(uint8_t addr, bool wake);
    bool SendPoll2D(uint8_t addr, bool wake);
    bool SendPoll2E(uint8_t addr, bool wake);
    bool SendCommand(uint8_t addr, uint8_t cmd, bool wake);
    bool SendExtCommand24(uint8_t addr, bool wake);
    bool SendExtPoll(uint8_t addr, bool wake);
    bool SendOutputMask(uint8_t addr, uint8_t value, bool wake);
    bool SendOutputSwitch(uint8_t addr, uint8_t value, bool wake);

    // Reads the reply to the last Kavo request: 1 and the frame in out when one from addr (101:
    // any) was read; -1 when nothing came; -2/-3/-4/-6 for bytes that hold no acceptable frame;
    // 0 when the port is not open. A frame whose bytes have only partly arrived is kept and
    // completed by the next call, unless a request goes out first.
    int ReadReply(int addr, TKavoReply& out);

    // ---- other device families ----
    bool SendBlockCmd(uint8_t addr, int cmd, int param);  // block line, no preamble
    int ReadAll(int* out);                                // up to 10000 bytes, one per int
    bool SendNineBytes(std::span<const int, 9> values);   // low byte of each
    bool SendBlockOutputs(int channel, int block, int out1, int out2, int out3);
    bool SendBlockDk(int channel, bool start);
    bool SendVideoCmd(int monitor, int code);
    bool SelectCamera(int monitor, int camera);
    bool PtzRight(int monitor);
    bool PtzLeft(int monitor);
    bool PtzUp(int monitor);
    bool PtzDown(int monitor);
    bool FocusFar(int monitor);
    bool FocusNear(int monitor);
    bool ZoomOut(int monitor);
    bool ZoomIn(int monitor);
    bool SendImage(std::span<const uint8_t, kVoskelImageBytes> image);
    bool SendAdamRequest(int module, int kind, std::span<const int, 8> values);
    int ReadAdamReply(std::span<char, kAdamReplyOutBytes> out);
    int SendBoardFrame(int addr, std::span<const int, kBoardDataBytes> data);
    bool BoardAcked(int addr);

private:
    // Buffer sizes of the reads: ReadReply, ReadAdamReply and BoardAcked read up to 1000 bytes,
    // ReadAll up to 10000.
    static constexpr int kReadBlockBytes = 1000;
    static constexpr int kReadAllBytes = 10000;

    bool writeFrame(const Frame& frame);  // one write of the whole frame
    bool writeFrameBytewise(std::span<const uint8_t> bytes);
    bool sendKavo(const Frame& frame, bool wake);
    void dropStaleInput();

    std::unique_ptr<PortDevice> device_;  // never null
    int Opened = 0;                               // 1 while open
    KavoReplyReceiver rx_;  // bytes of the reply being read
};

}  // namespace kavox::serial
