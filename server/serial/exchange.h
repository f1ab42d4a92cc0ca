// A request that must be answered at once: up to kExchangeTries rounds of sending it, waiting and
// reading the reply, until a reply with the expected code arrives.
#pragma once

#include "server/serial/cserial.h"

#include <functional>

namespace kavox::serial {

inline constexpr int kExchangeTries = 5;

// Up to kExchangeTries rounds of send, a wait of waitMs (Delay) and a read from readAddr; true at
// the first reply whose code byte (element 4) is code, that reply then copied to out when given.
bool ExchangeWithTries(CSerial& port, int readAddr, unsigned waitMs, int code, const std::function<void()>& send,
                       TKavoReply* out = nullptr);

}  // namespace kavox::serial
