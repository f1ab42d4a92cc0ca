// Test driver: a program linked against libserbridge.so, so the bridges are listed when it
// loads (with SERBRIDGE_DIR from its environment). Runs the calls given as arguments in order
// and prints one line per call: "<Name> rc=<code> out=<hex>". Output buffers are filled with EE
// before each call, so a line shows whether the call wrote them. Arguments:
//   InitDevice:i  SendI2C:i:a:p1:p2:p3  ReceiveI2C:i:a:p1[:null]  GetShortInputBuffer:i:ch[:null]
//   GetLargeInputBuffer:i:count:size[:null]  SendPacket:i:ch:n:HEX[:null]  SetUartMasterRate:i:ch:v
//   SetUartMasterTimeout:i:ch:v  SetUartMasterInterval:i:ch:v  GetUartStatus:i[:null]
//   SaveUartSettings:i  GetDeviceID:i[:null]
//   sync   prints "sync" and waits for a line on standard input (lets a test change the bridges)
// Numbers take C notation (0x12 for hex).
#include "bridge/serbridge.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t colon = s.find(':', start);
        parts.push_back(s.substr(start, colon - start));
        if (colon == std::string::npos) return parts;
        start = colon + 1;
    }
}

std::vector<unsigned char> fromHex(const std::string& hex) {
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(uint8_t(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    return bytes;
}

void report(const std::string& name, int rc, const unsigned char* out, size_t n) {
    std::printf("%s rc=%d out=", name.c_str(), rc);
    for (size_t i = 0; i < n; ++i)
        std::printf("%02X", out[i]);
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    for (int a = 1; a < argc; ++a) {
        const std::vector<std::string> p = split(argv[a]);
        const std::string& name = p[0];
        auto num = [&](size_t i) { return i < p.size() ? long(std::strtol(p[i].c_str(), nullptr, 0)) : 0L; };
        const bool null = p.back() == "null";
        const int idx = int(num(1));
        std::vector<unsigned char> out(256, 0xEE);
        unsigned char* buf = null ? nullptr : out.data();
        if (name == "sync") {
            std::printf("sync\n");
            std::fflush(stdout);
            char line[16];
            if (!std::fgets(line, sizeof line, stdin)) return 3;
        } else if (name == "InitDevice") {
            report(name, InitDevice(idx), nullptr, 0);
        } else if (name == "SendI2C") {
            report(name, SendI2C(idx, uint8_t(num(2)), uint8_t(num(3)), uint8_t(num(4)), uint8_t(num(5))), nullptr, 0);
        } else if (name == "ReceiveI2C") {
            report(name, ReceiveI2C(idx, uint8_t(num(2)), uint8_t(num(3)), buf, buf ? buf + 1 : nullptr), out.data(),
                   3);
        } else if (name == "GetShortInputBuffer") {
            report(name, GetShortInputBuffer(idx, uint8_t(num(2)), buf), out.data(), 65);
        } else if (name == "GetLargeInputBuffer") {
            const int size = int(num(3));
            out.assign(size_t(size > 0 ? size : 0) + 1, 0xEE);  // one guard byte past the buffer
            report(name, GetLargeInputBuffer(idx, uint8_t(num(2)), size, null ? nullptr : out.data()), out.data(),
                   out.size());
        } else if (name == "SendPacket") {
            std::vector<unsigned char> data = fromHex(p.size() > 4 ? p[4] : "");
            data.resize(256, 0);
            report(name, SendPacket(idx, uint8_t(num(2)), uint8_t(num(3)), null ? nullptr : data.data()), nullptr, 0);
        } else if (name == "SetUartMasterRate") {
            report(name, SetUartMasterRate(idx, uint8_t(num(2)), uint8_t(num(3))), nullptr, 0);
        } else if (name == "SetUartMasterTimeout") {
            report(name, SetUartMasterTimeout(idx, uint8_t(num(2)), uint16_t(num(3))), nullptr, 0);
        } else if (name == "SetUartMasterInterval") {
            report(name, SetUartMasterInterval(idx, uint8_t(num(2)), uint8_t(num(3))), nullptr, 0);
        } else if (name == "GetUartStatus") {
            report(name, GetUartStatus(idx, buf), out.data(), 17);
        } else if (name == "SaveUartSettings") {
            report(name, SaveUartSettings(idx), nullptr, 0);
        } else if (name == "GetDeviceID") {
            report(name, GetDeviceID(idx, buf), out.data(), 129);
        } else {
            std::fprintf(stderr, "serbridge_probe: unknown call %s\n", argv[a]);
            return 2;
        }
    }
    return 0;
}
