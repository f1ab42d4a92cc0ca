// The device beneath a CSerial: the byte operations of one serial port. The program uses the tty
// behind <program folder>/ports/COMN (TtyDevice); tests put a scripted line in its place, so the
// frame code of CSerial and everything built on it (start-up, the pollers) runs unchanged over it.
#pragma once

#include <cstdint>
#include <string>

namespace kavox::serial {

class PortDevice {
public:
    virtual ~PortDevice() = default;
    // Opens COM port N at baud, raw 8N1 with no flow control, input and output emptied. False
    // when it cannot be opened (the device then stays closed).
    virtual bool open(int port, int baud) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Writes count bytes, waiting at most waitMs for the driver to take them; the bytes taken.
    // Fewer than count means the wait ran out or the line failed.
    virtual int write(const uint8_t* buf, int count, int waitMs) = 0;
    // Bytes received and not read yet.
    virtual int waiting() = 0;
    // Up to max of the waiting bytes; 0 when none. Never waits.
    virtual int read(uint8_t* buf, int max) = 0;
    // Discards every received byte not read yet.
    virtual void dropInput() = 0;
};

// COM port N as <program folder>/ports/COMN, a link to a tty; termios2 rates, non-blocking.
class TtyDevice : public PortDevice {
public:
    ~TtyDevice() override;
    bool open(int port, int baud) override;
    void close() override;
    bool isOpen() const override { return fd_ >= 0; }
    int write(const uint8_t* buf, int count, int waitMs) override;
    int waiting() override;
    int read(uint8_t* buf, int max) override;
    void dropInput() override;

    // The path port N maps to: <program folder>/ports/COMN.
    static std::string PortPath(int port);

private:
    int fd_ = -1;  // descriptor of the open tty; -1 when closed (forgotten at every close)
};

}  // namespace kavox::serial
