/*
 * Moves bytes between the server and a serial port. TtyDevice drives a Linux tty without blocking
 * reads, and CSerial sits on top of it, or of another PortDevice, turning calls into encoded
 * frames. Kavo requests share one path that drops old input, may send a wake-up and then writes
 * the frame; ReadReply() later gathers the answer in rx_, over several calls if need be. The other
 * device families write directly, without that preparation. Sending never waits for an answer, so
 * the caller spaces requests and reads, and the port must be open before either does anything.
 */
#include "server/serial/cserial.h"

#include "common/paths.h"

// termios2 (BOTHER rates) comes from the kernel headers, which clash with <termios.h>: this file
// uses the kernel's definitions only.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

using namespace kavox::serial;

namespace {

// Puts the tty into raw 8N1 at the given rate with no flow control; VMIN = VTIME = 0 so that a
// read returns at once with what has arrived. False when the device refuses the settings.
bool configureLine(int fd, int baud) {
    // The present settings are read first and changed bit by bit, so flags not named here keep the
    // driver's values.
    struct termios2 t {};
    if (::ioctl(fd, TCGETS2, &t) != 0) return false;
    // Binary frames may hold any byte value. With these flags on, the driver would swallow 0x11
    // and 0x13 as flow control or turn a received 0x0D into 0x0A.
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    t.c_oflag &= ~OPOST;
    // ICANON would hold bytes back until a line end, ECHO would send received bytes back onto the
    // line, and ISIG would take some values for signals.
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // The rate bits exist twice, for output and, shifted by IBSHIFT, for input. Both must be
    // cleared before BOTHER is set, or old rate bits would mix with it.
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
    // BOTHER makes the kernel take the rates below as plain numbers, so 19200 is written as 19200
    // and not as a B constant. CLOCAL ignores the modem lines and CREAD turns the receiver on.
    t.c_cflag |= CS8 | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = static_cast<speed_t>(baud);
    t.c_ospeed = static_cast<speed_t>(baud);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return ::ioctl(fd, TCSETS2, &t) == 0;
}

}  // namespace

namespace kavox::serial {

TtyDevice::~TtyDevice() { close(); }

// Port 3 gives "ports/COM3" under the program folder. No separator is added, so ProgramFolder()
// has to end with one.
std::string TtyDevice::PortPath(int port) {
    return kavox::ProgramFolder() + "ports/COM" + std::to_string(port);
}

// Whatever was open is closed first, so after a failure the device is closed, not still on the old
// port.
bool TtyDevice::open(int port, int baud) {
    close();
    // O_NOCTTY keeps the port from becoming the process's controlling terminal, O_NONBLOCK keeps
    // open, read and write from waiting, and O_CLOEXEC keeps programs the server starts from
    // inheriting the port.
    const int fd = ::open(PortPath(port).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    if (!configureLine(fd, baud)) {
        ::close(fd);
        return false;
    }
    ::ioctl(fd, TIOCEXCL);  // not shared; a failure changes nothing for us
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIC, &lines);  // no line-signal handshakes; a pseudo-terminal refuses this
    ::ioctl(fd, TCFLSH, TCIOFLUSH);
    // Stored only once the line is configured, so the other methods never see a half-prepared
    // descriptor.
    fd_ = fd;
    return true;
}

void TtyDevice::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;  // forgotten at once: the number may be reused by the next descriptor opened
}

// Returns how many bytes the driver accepted, which can be fewer than count. waitMs limits the
// whole call, not each attempt; with 0 there is still a first attempt. If the driver takes 6 of 10
// bytes, the loop waits for room and offers the other 4.
int TtyDevice::write(const uint8_t* buf, int count, int waitMs) {
    if (fd_ < 0 || count <= 0) return 0;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    int written = 0;
    while (written < count) {
        const ssize_t n = ::write(fd_, buf + written, static_cast<size_t>(count - written));
        if (n > 0) {
            written += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EAGAIN means the output queue is full, which is worth waiting for. Any other error ends
        // the call with the count so far.
        if (n < 0 && errno != EAGAIN) return written;
        // Worked out anew on each round, so signals and partial writes cannot stretch the
        // deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return written;  // what the driver took already goes out
        pollfd p{fd_, POLLOUT, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r == 0) return written;
        if (r < 0 && errno != EINTR) return written;
        // On an error or hang-up poll() returns at once every time; going on would spin until the
        // deadline.
        if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return written;
    }
    return written;
}

// A closed port or a refused query also gives 0, the same as an empty queue.
int TtyDevice::waiting() {
    if (fd_ < 0) return 0;
    int n = 0;
    if (::ioctl(fd_, FIONREAD, &n) != 0) return 0;
    return std::max(n, 0);
}

// Nothing arrived, a read error and a hang-up all give 0, so the caller cannot tell them apart.
// Only a read interrupted by a signal is repeated.
int TtyDevice::read(uint8_t* buf, int max) {
    if (fd_ < 0 || max <= 0) return 0;
    for (;;) {
        const ssize_t n = ::read(fd_, buf, static_cast<size_t>(max));
        if (n > 0) return static_cast<int>(n);
        if (n < 0 && errno == EINTR) continue;
        return 0;
    }
}

// Only the input queue is emptied; bytes still waiting to be sent go out.
void TtyDevice::dropInput() {
    if (fd_ >= 0) ::ioctl(fd_, TCFLSH, TCIFLUSH);
}

}  // namespace kavox::serial

CSerial::CSerial() : device_(std::make_unique<TtyDevice>()) {}

CSerial::~CSerial() {
    Close();
}

// Takes ownership. The old device is closed first, which also resets Opened and rx_, and the new
// one must then be opened through Open(). It must not be null, because Open() and Close() use it
// without a check.
void CSerial::SetDevice(std::unique_ptr<PortDevice> device) {
    Close();
    device_ = std::move(device);
}

std::string CSerial::PortPath(int port) { return TtyDevice::PortPath(port); }

// Returns 1 for success or a port that is open already, and 0 for a port number below 1, a rate
// that is not positive or a device that refuses.
int CSerial::Open(int port, int baud) {
    Baud = baud;
    if (Opened) return 1;
    if (port < 1 || baud <= 0) return 0;
    if (!device_->open(port, baud)) return 0;
    Opened = 1;
    // Bytes left from an earlier session must not be joined to the first reply of this one.
    rx_.clear();
    return 1;
}

int CSerial::Close() {
    device_->close();
    Opened = 0;
    rx_.clear();
    return 1;
}

// All or nothing for the caller: 7 of 8 bytes written returns 0, although those 7 may already be
// on the line.
int CSerial::WriteRaw(const uint8_t* buf, int count) {
    if (!IsOpen() || count <= 0) return 0;
    const int written = device_->write(buf, count, kWriteWaitMs);
    return written == count ? written : 0;  // a short write counts as failed
}

// The result says whether the port was open, not whether the byte was taken. WriteBytes() and
// writeFrameBytewise() build on it, so their results mean the same.
int CSerial::WriteByte(uint8_t byte) {
    if (!IsOpen()) return 0;
    WriteRaw(&byte, 1);
    return 1;
}

// Each byte is a device write of its own with its own wait, so on a blocked line nine bytes can
// take up to nine times kWriteWaitMs.
int CSerial::WriteBytes(const uint8_t* buf, int count) {
    if (!IsOpen()) return 0;
    for (int i = 0; i < count; ++i)
        WriteByte(buf[i]);
    return count;
}

int CSerial::Write(const uint8_t* buf, int count) {
    if (!IsOpen()) return 0;
    return WriteRaw(buf, count);
}

int CSerial::InQueue() {
    if (!IsOpen()) return 0;
    return device_->waiting();
}

int CSerial::Read(uint8_t* buf, int max) {
    if (!IsOpen() || max <= 0) return 0;
    // The device never blocks: it gives what has arrived, up to max, or nothing; no separate
    // question for the count first, which would cost a second system call on every read.
    return device_->read(buf, max);
}

// Sent at one line rate only. At another rate it returns 0, which sendKavo() ignores, so asking
// for a wake-up there does no harm.
int CSerial::SendWakeup() {
    if (!IsOpen() || Baud != kWakeupBaud) return 0;
    return Write(kWakeup.data(), static_cast<int>(kWakeup.size()));
}

// ---- Kavo requests ---------------------------------------------------------------------------------

void CSerial::dropStaleInput() {
    // Both places must be emptied: the driver's queue and the part of a reply already moved to
    // rx_. Otherwise a late answer to the previous request could be taken for the answer to the
    // next.
    device_->dropInput();
    rx_.clear();
}

// An empty frame counts as a failure and nothing is written.
bool CSerial::writeFrame(const Frame& frame) {
    return frame.size > 0 && Write(frame.bytes.data(), static_cast<int>(frame.size)) == static_cast<int>(frame.size);
}

bool CSerial::writeFrameBytewise(std::span<const uint8_t> bytes) {
    return WriteBytes(bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
}

// The order matters: dropping input after the frame is written could throw away a quick answer.
// True means the driver took the whole frame, not that the device replied.
bool CSerial::sendKavo(const Frame& frame, bool wake) {
    if (!IsOpen()) return false;
    dropStaleInput();
    if (wake) SendWakeup();
    return writeFrame(frame);
}

bool CSerial::SendRequest(uint8_t addr, uint8_t cmd, uint8_t value, bool wake) {
    return sendKavo(EncodeRequest(addr, cmd, value), wake);
}

bool CSerial::SendRequest2(uint8_t addr, uint8_t cmd, uint8_t d1, uint8_t d2, bool wake) {
    const uint8_t data[2] = {d1, d2};
    return sendKavo(EncodeShortRequest(addr, cmd, data), wake);
}

bool CSerial::SendShortCmd(uint8_t addr, uint8_t cmd, bool wake) {
    return sendKavo(EncodeShortRequest(addr, cmd, {}), wake);
}

bool CSerial::SendExtCmd(uint8_t addr, uint8_t cmd, bool wake) {
    return sendKavo(EncodeExtRequest(addr, cmd, {}), wake);
}

// The span points at the parameter itself, which lives until the frame is built and sent.
bool CSerial::SendExtCmd1(uint8_t addr, uint8_t cmd, uint8_t value, bool wake) {
    return sendKavo(EncodeExtRequest(addr, cmd, std::span(&value, 1)), wake);
}

bool CSerial::SendCommand20(uint8_t addr, int a, int b, int flags, bool wake) {
    return sendKavo(EncodeCommand20(addr, a, b, flags), wake);
}

bool CSerial::SendZoneMask(uint8_t addr, int z0, int z1, int z2, int z3, bool wake) {
    const int zones[4] = {z0, z1, z2, z3};
    return sendKavo(EncodeZoneMask(addr, zones), wake);
}

bool CSerial::SendCommand2C(uint8_t addr, int a, int b, bool wake) {
    return sendKavo(EncodeCommand2C(addr, a, b), wake);
}

bool CSerial::SendCommand2F(uint8_t addr, int a, int b, int c, int d, bool wake) {
    return sendKavo(EncodeCommand2F(addr, a, b, c, d), wake);
}

bool CSerial::SendCommand2Fb(uint8_t addr, int a, int b, int c, int d, bool wake) {
    return sendKavo(EncodeCommand2Fb(addr, a, b, c, d), wake);
}

bool CSerial::SendConfig7(uint8_t addr, const TFilterSetup& setup, bool wake) {
    return sendKavo(EncodeConfig7(addr, setup), wake);
}

bool CSerial::SendSettings2(uint8_t addr, int a, int value, int b, bool wake) {
    return sendKavo(EncodeSettings2(addr, a, value, b), wake);
}

// The fixed span length makes the compiler refuse an array of any other size; the same holds for
// SendExtConfig12() with its 10 values.
bool CSerial::SendExtConfig23(uint8_t addr, std::span<const int, 19> values, bool wake) {
    return sendKavo(EncodeExtConfig23(addr, values), wake);
}

bool CSerial::SendExtConfig12(uint8_t addr, std::span<const int, 10> values, bool wake) {
    return sendKavo(EncodeExtConfig12(addr, values), wake);
}

bool CSerial::SendBodSetup(uint8_t addr, int kind, std::span<const uint8_t> unitMap, uint8_t p1, uint8_t p2,
                           bool wake) {
    // Checked here as well as in sendKavo(), because the next line reports success without
    // touching the port: kind 2 gives true on an open port and false on a closed one.
    if (!IsOpen()) return false;
    if (kind != 0 && kind != 1) return true;  // no set-up frame for other kinds
    return sendKavo(EncodeBodSetup(addr, kind, unitMap, p1, p2), wake);
}

// From here to SendCommand() the requests differ only in the command code; the value byte is 0 in
// each.
bool CSerial::SendDk(uint8_t addr, bool wake) {
    return SendRequest(addr, cmd::kDk, 0, wake);
}
bool CSerial::SendPoll(uint8_t addr, bool wake) {
    return SendRequest(addr, cmd::kPoll, 0, wake);
}
bool CSerial::SendPultEnd(uint8_t addr, bool wake) {
    return SendRequest(addr, cmd::kPultEnd, 0, wake);
}
bool CSerial::SendCommand24(uint8_t addr, bool wake) {
    return SendRequest(addr, cmd::kCommand24, 0, wake);
}
bool CSerial::SendOff(uint8_t addr, bool wake) {
    return SendRequest(addr, cmd::kOff, 0, wake);
}
bool CSerial::SendOn(uint8_t addr, bool wake) {
    return SendRequest(addr, cmd::kOn, 0, wake);
}
bool CSerial::SendPultStart(uint8_t addr, bool wake) {
    return SendRequest(addr, cmd::kPultStart, 0, wake);
}
bool CSerial::SendPoll2D(uint8_t addr, bool wake) {
    return SendRequest(addr, cmd::kPoll2D, 0, wake);
}
bool CSerial::SendPoll2E(uint8_t addr, bool wake) {
    return SendRequest(addr, cmd::kPoll2E, 0, wake);
}
bool CSerial::SendCommand(uint8_t addr, uint8_t cmd, bool wake) {
    return SendRequest(addr, cmd, 0, wake);
}
// The same command code as SendCommand24(), but in the extended frame; the line poll uses it for
// processing units.
bool CSerial::SendExtCommand24(uint8_t addr, bool wake) {
    return SendExtCmd(addr, cmd::kCommand24, wake);
}
bool CSerial::SendExtPoll(uint8_t addr, bool wake) {
    return SendExtCmd(addr, cmd::kPoll2E, wake);
}

// The line poll sends the input mask of a kind 11 block with this, and its output positions with
// SendOutputSwitch().
bool CSerial::SendOutputMask(uint8_t addr, uint8_t value, bool wake) {
    return sendKavo(EncodeOutputMask(addr, value), wake);
}

bool CSerial::SendOutputSwitch(uint8_t addr, uint8_t value, bool wake) {
    return sendKavo(EncodeOutputSwitch(addr, value), wake);
}

// Returns 0 for a closed port, kReplyNone when there is nothing new to examine, and otherwise what
// rx_ makes of the bytes for addr. The output is zeroed first, so it never shows an earlier reply.
int CSerial::ReadReply(int addr, TKavoReply& out) {
    out.fill(0);
    if (!IsOpen()) return 0;
    uint8_t buf[kReadBlockBytes];
    // The usual case reads what has arrived straight away: a read that leaves the chunk short
    // saw the whole queue, so no question for the count is needed first.
    int n = Read(buf, KavoReplyReceiver::kReadChunkBytes);
    if (n <= 0) return kReplyNone;
    if (n == static_cast<int>(KavoReplyReceiver::kReadChunkBytes)) {
        // A full chunk: more may wait. A flooded queue (1000 bytes or more) loses whole blocks
        // of 1000 from its front before the rest is examined; the chunk just read is the
        // front of the first block.
        int waiting = InQueue();
        if (waiting > 0) {
            rx_.clear();
            // Rounds the total down to whole blocks and takes off the chunk already read. With
            // 2300 bytes in all, 2000 - n more are dropped and the newest 300 stay.
            int drop = (n + waiting) / kReadBlockBytes * kReadBlockBytes - n;
            while (drop > 0) {
                const int got = Read(buf, std::min(drop, kReadBlockBytes));
                if (got <= 0) break;
                drop -= got;
            }
            // More bytes may have come in during the dropping, so the count is asked again until
            // less than one block waits.
            for (waiting = InQueue(); waiting >= kReadBlockBytes; waiting = InQueue()) {
                for (int k = waiting / kReadBlockBytes; k > 0; --k)
                    if (Read(buf, kReadBlockBytes) == 0) break;
            }
            if (waiting == 0) return kReplyNone;
            n = Read(buf, KavoReplyReceiver::kReadChunkBytes);
            if (n <= 0) return kReplyNone;
        }
    }
    // A chunk may end in the middle of a reply; appending lets the next call complete it.
    rx_.append({buf, static_cast<size_t>(n)});
    return rx_.take(addr, out);
}

// ---- other device families -------------------------------------------------------------------------

bool CSerial::SendBlockCmd(uint8_t addr, int cmd, int param) {
    return writeFrame(EncodeBlockCmd(addr, cmd, param));
}

// The caller's array needs room for kReadAllBytes ints, since no size is passed. Each byte becomes
// one int from 0 to 255.
int CSerial::ReadAll(int* out) {
    if (!IsOpen()) return 0;
    uint8_t buf[kReadAllBytes];
    const int n = Read(buf, kReadAllBytes);
    for (int i = 0; i < n; ++i)
        out[i] = buf[i];
    return n;
}

// Only the low eight bits of each value go out: 256 is sent as 0 and -1 as 255.
bool CSerial::SendNineBytes(std::span<const int, 9> values) {
    uint8_t bytes[9];
    for (int i = 0; i < 9; ++i)
        bytes[i] = static_cast<uint8_t>(values[i] & 0xFF);
    return writeFrameBytewise(bytes);
}

bool CSerial::SendBlockOutputs(int channel, int block, int out1, int out2, int out3) {
    return writeFrameBytewise(EncodeBlockOutputs(channel, block, out1, out2, out3));
}

bool CSerial::SendBlockDk(int channel, bool start) {
    return writeFrameBytewise(EncodeBlockDk(channel, start));
}

bool CSerial::SendVideoCmd(int monitor, int code) {
    const uint8_t b = VideoByte(monitor, code);
    return writeFrameBytewise({&b, 1});
}

// Camera numbers and the movement codes below share the same code argument, so a camera number
// equal to one of those codes would send that movement.
bool CSerial::SelectCamera(int monitor, int camera) {
    return SendVideoCmd(monitor, camera);
}
bool CSerial::PtzRight(int monitor) {
    return SendVideoCmd(monitor, kPtzRight);
}
bool CSerial::PtzLeft(int monitor) {
    return SendVideoCmd(monitor, kPtzLeft);
}
bool CSerial::PtzUp(int monitor) {
    return SendVideoCmd(monitor, kPtzUp);
}
bool CSerial::PtzDown(int monitor) {
    return SendVideoCmd(monitor, kPtzDown);
}
bool CSerial::FocusFar(int monitor) {
    return SendVideoCmd(monitor, kFocusFar);
}
bool CSerial::FocusNear(int monitor) {
    return SendVideoCmd(monitor, kFocusNear);
}
bool CSerial::ZoomOut(int monitor) {
    return SendVideoCmd(monitor, kZoomOut);
}
bool CSerial::ZoomIn(int monitor) {
    return SendVideoCmd(monitor, kZoomIn);
}

bool CSerial::SendImage(std::span<const uint8_t, kVoskelImageBytes> image) {
    return writeFrameBytewise(image);
}

// The encoded request is a temporary that lives until the end of this statement, so its view stays
// valid while the bytes are written.
bool CSerial::SendAdamRequest(int module, int kind, std::span<const int, 8> values) {
    return writeFrameBytewise(EncodeAdamRequest(module, kind, values).view());
}

// Decodes what a single read gives and, unlike ReadReply(), keeps nothing for the next call. The
// output is cleared first, so an early return leaves it empty.
int CSerial::ReadAdamReply(std::span<char, kAdamReplyOutBytes> out) {
    std::fill(out.begin(), out.end(), '\0');
    if (!IsOpen()) return 0;
    uint8_t buf[kReadBlockBytes];
    const int n = Read(buf, kReadBlockBytes);
    if (n <= 0) return kReplyNone;
    return DecodeAdamReply({buf, static_cast<size_t>(n)}, out);
}

// Returns the number of bytes handed over, 0 when the port is closed, where the other senders
// return a bool.
int CSerial::SendBoardFrame(int addr, std::span<const int, kBoardDataBytes> data) {
    const Frame f = EncodeBoardFrame(addr, data);
    return WriteBytes(f.bytes.data(), static_cast<int>(f.size));
}

// Whatever this read takes from the queue is used up, even when it holds no acknowledgement from
// addr.
bool CSerial::BoardAcked(int addr) {
    if (!IsOpen()) return false;
    uint8_t buf[kReadBlockBytes];
    const int n = Read(buf, kReadBlockBytes);
    return n > 0 && BoardAckIn({buf, static_cast<size_t>(n)}, addr);
}
