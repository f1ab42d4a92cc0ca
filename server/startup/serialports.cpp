/*
 * Opens the serial ports with repeated tries and runs the set-up handshake of the processing
 * units. OpenKavoPort builds its rounds on OpenWithRetries and puts the operator's question
 * between them; SetUpProcessingUnit sends over a port that has to be open already.
 */
#include "server/startup/serialports.h"

#include "common/myapi.h"
#include "common/prompt.h"

#include <cstdio>

namespace kavox::startup {

bool OpenWithRetries(kavox::serial::CSerial& port, int number, int baud, int tries, unsigned waitMs) {
    for (int t = 0; t < tries; ++t) {
        if (port.Open(number, baud)) return true;
        // The wait follows the last failed try too, so three tries at 100 ms take at least 300 ms
        // before false is returned.
        kavox::Delay(waitMs);
    }
    return false;
}

std::string KavoPortErrorText(int n) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "Ошибка открытия порта COM%d, к которому подключен канал Kavo+!\n\n\"Прервать\" - завершить "
                  "работу и выйти из программы.\n\"Повтор\" - повторить попытку открытия порта COM%d.\n"
                  "\"Пропустить\" - отменить опрос датчиков порту COM%d",
                  n, n, n);
    return text;
}

KavoPortResult OpenKavoPort(kavox::serial::CSerial& port, int number, int baud, bool autoStart, const std::string& warningCaption,
                            const std::function<void()>& onFailedRound) {
    using kavox::PromptButton;
    for (;;) {
        if (OpenWithRetries(port, number, baud, kPortOpenTries, kKavoOpenRetryMs)) return KavoPortResult::Opened;
        if (onFailedRound) onFailedRound();
        // An automatic start asks nothing: one failed round ends in Skipped.
        if (autoStart) break;
        // The text names the buttons, so they carry those names.
        const kavox::PromptRequest box{
            KavoPortErrorText(number),
            warningCaption,
            kavox::PromptIcon::Warning,
            kavox::kButtonsAbortRetryIgnore,
            PromptButton::None,
            {{PromptButton::Abort, "Прервать"}, {PromptButton::Retry, "Повтор"}, {PromptButton::Ignore, "Пропустить"}}};
        const PromptButton answer = kavox::GetPrompt().ask(box);
        if (answer == PromptButton::Abort) return KavoPortResult::Abort;
        // Only Retry starts another round; Ignore, or an answer that is none of the three buttons,
        // skips the port.
        if (answer != PromptButton::Retry) break;
    }
    port.Close();
    return KavoPortResult::Skipped;
}

bool SetUpProcessingUnit(kavox::serial::CSerial& port, uint8_t address, int kind, std::span<const uint8_t> unitMap, uint8_t p1,
                         uint8_t p2) {
    // Overwritten on every try, so an earlier reply does not count: another code on try 2 followed
    // by silence on try 5 gives false.
    bool answered = false;  // the last try got a valid reply
    for (int t = 0; t < kBodSetupTries; ++t) {
        port.SendBodSetup(address, kind, unitMap, p1, p2, true);
        // The unit gets this time to answer before the reply is read; five tries without an
        // acknowledgement take at least 2.5 s.
        kavox::Delay(kBodSetupReplyMs);
        kavox::serial::TKavoReply reply{};
        answered = port.ReadReply(address, reply) == 1;
        if (answered && reply[4] == kBodAck) return true;
    }
    // A unit that still answers (with another code) is there: it stays polled, without a box.
    return answered;
}

std::string ProcessingUnitLostText(int kind, int portNumber) {
    char text[160];
    std::snprintf(
        text, sizeof text,
        kind == 0 ? "Нет связи с БОД Brisa-М/Tavel-М по порту COM%d!" : "Нет связи с БОД Ombra/Ombra-М по порту COM%d!",
        portNumber);
    return text;
}

}  // namespace kavox::startup
