/*
 * Finds the USB bridge by its identity text, programs its UART channels and words its settings and
 * result codes for the operator. Device access goes through a BridgeCalls reference; the Library
 * object here hands each call to the linked library's global function of the same name. FindBridge
 * returns the index that SetUpBridge takes as its device, so a -1 has to be caught between the
 * two.
 */
#include "server/startup/bridgesetup.h"

#include "common/clock.h"
#include "bridge/serbridge.h"

#include <cstdio>

namespace kavox::startup {
namespace {

class Library : public BridgeCalls {
public:
    // The leading :: selects the library's global function; without it the name would resolve to
    // this method, which would call itself without end.
    int GetDeviceID(int index, unsigned char* buffer) override { return ::GetDeviceID(index, buffer); }
    int SetUartMasterRate(int index, unsigned char channel, unsigned char rate) override {
        return ::SetUartMasterRate(index, channel, rate);
    }
    int SetUartMasterTimeout(int index, unsigned char channel, unsigned short timeout) override {
        return ::SetUartMasterTimeout(index, channel, timeout);
    }
    int SaveUartSettings(int index) override { return ::SaveUartSettings(index); }
    int SendPacket(int index, unsigned char channel, unsigned char n, const unsigned char* data) override {
        return ::SendPacket(index, channel, n, data);
    }
    int GetShortInputBuffer(int index, unsigned char channel, unsigned char* buffer) override {
        return ::GetShortInputBuffer(index, channel, buffer);
    }
    int GetLargeInputBuffer(int index, unsigned char count, int size, unsigned char* buffer) override {
        return ::GetLargeInputBuffer(index, count, size, buffer);
    }
};

}  // namespace

BridgeCalls& LibraryBridgeCalls() {
    static Library library;
    return library;
}

// Needs at least eight readable bytes. Bytes 00 1A 2B 03 FF at 3..7 give "00 1A 2B 03 FF";
// FindBridge compares the text exactly, so serNum must have the same upper-case digits and single
// blanks.
std::string BridgeIdentity(const unsigned char* id) {
    char text[32];
    std::snprintf(text, sizeof text, "%02X %02X %02X %02X %02X", id[3], id[4], id[5], id[6], id[7]);
    return text;
}

int FindBridge(BridgeCalls& calls, const std::string& serNum) {
    for (int i = 0; i < kBridgeDevices; ++i) {
        for (int t = 0; t < kBridgeIdTries; ++t) {
            kavox::GetClock().sleepMs(kBridgeIdPauseMs);
            unsigned char buffer[128] = {};
            // A failed query uses up one try of the same device, so an index that never answers
            // costs three pauses, 300 ms.
            if (calls.GetDeviceID(i, buffer) != 0) continue;
            if (BridgeIdentity(buffer) == serNum) return i;
            break;  // answered with another identity: the next device
        }
    }
    return -1;
}

int SetUpBridge(BridgeCalls& calls, int device, int speed, int timeoutMs) {
    for (unsigned char c = 1; c <= 4; ++c) {
        // The byte equals speed + 2 only up to speed 253; 254 wraps to 0. An early return leaves
        // the channels already set as they are and skips the save.
        if (int r = calls.SetUartMasterRate(device, c, static_cast<unsigned char>((speed + 2) % 256))) return r;
        if (int r = calls.SetUartMasterTimeout(device, c, static_cast<unsigned short>(timeoutMs))) return r;
    }
    calls.SaveUartSettings(device);
    return 0;
}

std::string BridgeStatusText(const std::string& serNum, int speed, int timeoutMs) {
    // Integer division: speed 3 shows 1000000, speed 48 shows 100000. A speed of -2 would divide
    // by zero.
    return "Устройство: " + serNum + "  Скорость: " + std::to_string(5000000 / (speed + 2)) +
           "  Таймаут: " + std::to_string(timeoutMs);
}

int BridgeGaugeMax(int timeoutMs, int enabledChannels) {
    // Below 50 ms the inner quotient would be 0, hence the separate case. A time-out of 120 gives
    // 120 / 50 = 2, then 470 / 2 = 235, and three enabled channels make it 78.
    int max = timeoutMs < 50 ? 470 : 470 / (timeoutMs / 50);
    if (enabledChannels > 0) max /= enabledChannels;
    return max;
}

std::string BridgeResultText(int code) {
    const char* text = "Неизвестная ошибка. Код = ";
    switch (code) {
        case 0:
            text = "Операция завершена успешно. Код = ";
            break;
        case 1:
            text = "Неправильный входной параметр. Код = ";
            break;
        case 2:
            text = "Nuvik-U485 повреждено или отсутствует. Код = ";
            break;
        case 3:
        case 4:
            text = "Внутренняя ошибка Nuvik-U485. Код = ";
            break;
        case 101:
            text = "Ошибка выделения памяти. Код = ";
            break;
        case 102:
            text = "Ошибка принятого пакета. Код = ";
            break;
        case 103:
            text = "Ошибка контрольной суммы. Код = ";
            break;
        case 104:
            text = "Ошибка. Нет ответа от камеры. Код = ";
            break;
        case 105:
            text = "Ошибка. Серийный номер устройства не совпадает с данными файла конфигурации. Код = ";
            break;
        default:
            break;
    }
    return text + std::to_string(code);
}

}  // namespace kavox::startup
