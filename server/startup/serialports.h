// Start-up's serial ports without a window: the open tries of each port, the question asked when
// a Kavo line's port will not open, and the set-up handshake of the processing units. The waits
// go through the clock (Delay), the question through the prompt seam, the port through CSerial
// and the device beneath it, so tests run all of it over a scripted line and a fake clock.
#pragma once

#include "server/serial/cserial.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace kavox::startup {

// Waits of the port start, ms.
inline constexpr unsigned kKavoOpenRetryMs = 100;  // between the three open tries of a Kavo line
inline constexpr unsigned kPortOpenRetryMs = 500;  // between the open tries of the other ports
inline constexpr int kPortOpenTries = 3;
inline constexpr unsigned kBodSetupReplyMs = 500;  // after each processing-unit set-up frame
inline constexpr int kBodSetupTries = 5;
inline constexpr uint8_t kBodAck = 0x30;  // reply code of an accepted set-up frame

// Opens port number at baud with up to tries attempts, waitMs apart after each failed one.
bool OpenWithRetries(kavox::serial::CSerial& port, int number, int baud, int tries, unsigned waitMs);

// The question when a Kavo line's port cannot be opened; its text names its three buttons.
std::string KavoPortErrorText(int portNumber);

enum class KavoPortResult {
    Opened,   // the port is open
    Skipped,  // not opened; the line is not polled this run
    Abort,    // the operator chose to end the program
};

// A Kavo line's port: three tries 100 ms apart; after each failed round onFailedRound runs (the
// line's devices lose their link), then, unless autoStart, the question (caption: warningCaption)
// with "Прервать", "Повтор", "Пропустить": Retry starts another round.
KavoPortResult OpenKavoPort(kavox::serial::CSerial& port, int number, int baud, bool autoStart, const std::string& warningCaption,
                            const std::function<void()>& onFailedRound);

// The set-up frame of a processing unit (kind 0: 8 bytes of unit map, kind 1: 26), sent until the
// unit acknowledges it (reply code 0x30 from its address), at most five times, 500 ms apart. True
// when acknowledged, and also when the fifth try got a valid reply with another code: such a unit
// answers, so it stays polled. False only when the fifth try got no valid reply (no link).
bool SetUpProcessingUnit(kavox::serial::CSerial& port, uint8_t address, int kind, std::span<const uint8_t> unitMap, uint8_t p1,
                         uint8_t p2);

// The box shown for a processing unit that never acknowledged, per its kind.
std::string ProcessingUnitLostText(int kind, int portNumber);

}  // namespace kavox::startup
