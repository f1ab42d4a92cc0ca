// The driver layer under the serbridge exports: which bridges exist, how one is opened, and how
// one control call reaches it. A bridge is an entry of SERBRIDGE_DIR: a Unix SOCK_SEQPACKET
// socket (served by a user-space bridge process or the simulator) gets one message per call; a
// character device (a kernel driver) gets ioctl with the same control codes and records.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavox::serbridge {

constexpr int kDeviceSlots = 8;
constexpr size_t kDevicePathBytes = 256;  // a path of 256 characters or more leaves its slot empty
constexpr const char* kDefaultDeviceDir = "/dev/serbridge";
// A peer that does not take a request or answer it within this time refused it.
constexpr int kReplyWaitMs = 1000;

// Slot k holds the path of the k-th entry of the folder, or "" when no bridge has index k.
// Written only while the library loads.
extern char DevicePaths[kDeviceSlots][kDevicePathBytes];

// Fills DevicePaths from the folder (SERBRIDGE_DIR or the default), writing the diagnostic lines
// "Attempting to open %s\n" and "FAILED to open %s\n" to standard output.
void EnumerateDevices();

struct Transport;

// One open bridge. fd < 0 means not open.
struct Device {
    int fd = -1;
    const Transport* transport = nullptr;
};

// Opens the bridge at path: connects a socket, or opens a character device read-write. false when
// the entry is neither or cannot be opened.
bool OpenDevice(const char* path, Device& dev);
void CloseDevice(Device& dev);

// One control call: passes inSize bytes of in with the code; the reply's output bytes (at most
// outSize) go to out. true when the bridge accepted the call. For a read the output buffer is
// written only by the reply of an accepted call.
bool Control(const Device& dev, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize);

// The ioctl argument record a character device receives for every control code: where the
// input record and the output buffer are and their sizes; the driver sets returned.
struct IoctlArg {
    uint64_t inAddress;
    uint32_t inSize;
    uint32_t outSize;
    uint64_t outAddress;
    uint32_t returned;
    uint32_t reserved;
};
static_assert(sizeof(IoctlArg) == 32);

}  // namespace kavox::serbridge
