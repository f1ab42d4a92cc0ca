/*
 * Queues packet lines and sends them to subscribed clients at each tick, while watching incoming
 * bytes for signs of life. A connection becomes subscribed as soon as it has a slot, and its
 * silent-tick counter returns to zero when the keyword arrives.
 */
#include "journal/logic/pushserver.h"

#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace kavox::wardlog {

namespace {

constexpr std::string_view kKeepAlive = "keepalive";

bool containsKeepAlive(const std::string& text) {
    const auto it = std::search(text.begin(), text.end(), kKeepAlive.begin(), kKeepAlive.end(), [](char a, char b) {
        // Only the received text is lowered, so the keyword must stay in lower case. The cast
        // matters because tolower is undefined for negative char values.
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
    return it != text.end();
}

}  // namespace

bool ResolveOwnHostName(std::string& name) {
    // The zeroed extra byte keeps the name terminated even when all 128 bytes are filled.
    char host[129] = {};
    if (::gethostname(host, 128) != 0) return false;
    addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return false;
    name = res->ai_canonname ? res->ai_canonname : host;
    ::freeaddrinfo(res);
    return true;
}

PushServer::PushServer(QObject* parent) : SlotServer(parent) {}

void PushServer::queuePacket(const packet::Lines& lines) { queue_.insert(queue_.end(), lines.begin(), lines.end()); }

QString PushServer::tick() {
    std::string wire;
    if (!queue_.empty()) wire = packet::toWire(packet::joinLines(queue_));
    const bool up = keepAliveTick(keepAlive_, [&](int32_t h, net::TNetClient& slot) {
        if (slot.Subscribed && !wire.empty()) sendTo(h, wire);
    });
    // Returning before the clear keeps the queued lines for a later tick.
    if (!up) return QStringLiteral("iServer: -");
    queue_.clear();
    return statusText(QStringLiteral("iServer"), hostName_);
}

void PushServer::onData(int32_t h, const std::string& bytes) {
    std::string& tail = tails_[h];
    // Joining the kept bytes finds a keyword split between reads, such as "keep" followed by
    // "alive".
    std::string text = tail + bytes;
    if (containsKeepAlive(text)) {
        if (net::TNetClient* slot = clients().slotOf(h)) slot->Counter = 0;
    }
    // Keep fewer bytes than the keyword, so a keyword is never counted twice.
    tail = text.size() > kKeepAlive.size() - 1 ? text.substr(text.size() - (kKeepAlive.size() - 1)) : text;
}

void PushServer::onConnected(int32_t h) {
    if (net::TNetClient* slot = clients().slotOf(h)) slot->Subscribed = true;
}

// Without this, a later connection with the same handle would inherit the old bytes.
void PushServer::onClosed(int32_t h) { tails_.erase(h); }

}  // namespace kavox::wardlog
