/*
 * Repeats a request on one port until the expected reply code arrives or the tries run out.
 */
#include "server/serial/exchange.h"

#include "common/myapi.h"

namespace kavox::serial {

bool ExchangeWithTries(CSerial& port, int readAddr, unsigned waitMs, int code, const std::function<void()>& send,
                       TKavoReply* out) {
    for (int i = 0; i < kExchangeTries; ++i) {
        send();
        Delay(waitMs);
        TKavoReply reply{};
        // A valid reply with another code uses up the round too.
        if (port.ReadReply(readAddr, reply) == 1 && reply[4] == code) {
            if (out) *out = reply;
            return true;
        }
    }
    return false;
}

}  // namespace kavox::serial
