#include "server/integration/requestscanner.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>

namespace kavox::integration {

namespace {

enum class Match { Yes, No, Partial };

// ASCII capitals to small letters, every other byte to itself: a byte matches a small letter of a
// pattern when its fold equals it, and any other pattern byte only when it is that byte.
constexpr std::array<unsigned char, 256> kFold = [] {
    std::array<unsigned char, 256> t{};
    for (int b = 0; b < 256; ++b) t[static_cast<std::size_t>(b)] = static_cast<unsigned char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
    return t;
}();

// Patterns are written in small letters; '?' matches any one byte; other bytes only themselves.
Match matchAt(const std::string& buf, std::size_t p, std::string_view pattern) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (p + i >= buf.size()) return Match::Partial;
        const char pc = pattern[i];
        if (pc != '?' && kFold[static_cast<unsigned char>(buf[p + i])] != static_cast<unsigned char>(pc)) return Match::No;
    }
    return Match::Yes;
}

bool isNameByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return std::isalnum(b) || b == '_';
}

// Text attributes whose values a client echoes back from our own packets.
constexpr std::array<std::string_view, 5> kEchoedKeys = {"name=\"", "description=\"", "ip=\"", "login=\"",
                                                         "password=\""};

constexpr std::string_view kKeepAlive = "keepalive";
constexpr std::string_view kCommand = "command?id=\"";
constexpr std::string_view kAlarmsReset = "alarmsreset";
constexpr std::string_view kDbStart = "dbstart";

constexpr std::string_view kKeyDeviceId = "device id=\"";
constexpr std::string_view kKeyLevel = "level=\"";
constexpr std::string_view kKeyType = "type=\"";
constexpr std::string_view kKeyNum1 = "num1=\"";
constexpr std::string_view kKeyNum2 = "num2=\"";
constexpr std::string_view kKeyNum3 = "num3=\"";

constexpr std::size_t npos = std::string::npos;

// Bytes that can begin a keyword or an echoed key (either case); at any other byte nothing starts.
constexpr std::array<bool, 256> kStarts = [] {
    std::array<bool, 256> t{};
    for (std::string_view p : {kKeepAlive, kCommand, kAlarmsReset, kDbStart})
        t[static_cast<unsigned char>(p[0])] = t[static_cast<unsigned char>(p[0] - 32)] = true;
    for (std::string_view p : kEchoedKeys)
        t[static_cast<unsigned char>(p[0])] = t[static_cast<unsigned char>(p[0] - 32)] = true;
    return t;
}();

// Closing quote of the value that begins at v (the byte at v is always part of the value);
// npos while it has not arrived; kTooLong when none comes within kMaxValueBytes (no value the
// protocol carries is that long, and waiting longer would rescan the tail at every read).
constexpr std::size_t kTooLong = npos - 1;
std::size_t valueEnd(const std::string& buf, std::size_t v) {
    if (v >= buf.size()) return npos;
    const std::size_t limit = std::min(buf.size(), v + kMaxValueBytes);
    for (std::size_t q = v + 1; q < limit; ++q)
        if (buf[q] == '"') return q;
    return limit == v + kMaxValueBytes ? kTooLong : npos;
}

// At p an echoed text attribute begins: Yes with `next` after its closing quote; Partial when the
// key or its value is not complete yet.
Match echoedAt(const std::string& buf, std::size_t p, char before, std::size_t& next) {
    if (isNameByte(before)) return Match::No;
    bool partial = false;
    for (auto key : kEchoedKeys) {
        const Match m = matchAt(buf, p, key);
        if (m == Match::Partial) partial = true;
        if (m != Match::Yes) continue;
        const std::size_t close = valueEnd(buf, p + key.size());
        if (close == npos) return Match::Partial;
        if (close == kTooLong) return Match::No;  // not a value a client echoes: scan it
        next = close + 1;
        return Match::Yes;
    }
    return partial ? Match::Partial : Match::No;
}

// A request boundary ("<KavoPlusPacket" or "</KavoPlusPacket") begins at q.
bool boundaryAt(const std::string& buf, std::size_t q) {
    constexpr std::string_view kName = "kavopluspacket";
    if (q >= buf.size() || buf[q] != '<') return false;
    std::size_t n = q + 1;
    if (n < buf.size() && buf[n] == '/') ++n;
    return matchAt(buf, n, kName) == Match::Yes;
}

// The bytes from `from` to the end stop inside a tag or inside a quoted value of a tag, `from`
// being inside the tag of a command (after its id's closing quote): a key or value there may be
// still arriving.
bool endsInsideTag(const std::string& buf, std::size_t from) {
    bool inTag = true, inQuote = false;
    for (std::size_t q = from; q < buf.size(); ++q) {
        const char c = buf[q];
        if (inQuote) inQuote = c != '"';
        else if (inTag) {
            if (c == '"') inQuote = true;
            else if (c == '>') inTag = false;
        } else if (c == '<') inTag = true;
    }
    return inTag || inQuote;
}

int attrValue(std::string_view text) {
    int v = 0;
    return parseInt(text, v) ? v : 0;
}

}  // namespace

CommandAttrs attrsOfCommand(int id) {
    switch (id) {
        case 1:
        case 136:
        case 137: return CommandAttrs::DeviceId;
        case 133: return CommandAttrs::TestAll;
        case 100:
        case 101:
        case 143:
        case 146:
        case 1133: return CommandAttrs::Address;
        case 1301: return CommandAttrs::StateOfOne;
        default: return CommandAttrs::None;
    }
}

bool parseInt(std::string_view s, int& value) {
    bool neg = false;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= s.size()) return false;
    long long v = 0;
    for (; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && std::isxdigit(c)) d = std::tolower(c) - 'a' + 10;
        else return false;
        v = v * base + d;
        if (v > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (neg) v = -v;
    if (v > INT_MAX || v < INT_MIN) return false;
    value = static_cast<int>(v);
    return true;
}

void RequestScanner::reset() {
    buf_.clear();
    pos_ = 0;
    prev_ = ' ';
    held_ = false;
    overflowed_ = false;
}

void RequestScanner::flushHeld(End end, const Handler& onRequest) {
    if (!held_) return;
    flushing_ = true;
    flushEnd_ = end;
    feed({}, onRequest);
    flushing_ = false;
}

void RequestScanner::feed(std::string_view bytes, const Handler& onRequest) {
    if (overflowed_) return;
    buf_.append(bytes);
    held_ = false;
    while (pos_ < buf_.size()) {
        std::size_t next = pos_ + 1;
        if (scanAt(pos_, next, onRequest) == Step::NeedMore) break;
        if (overflowed_) {
            buf_.clear();
            pos_ = 0;
            held_ = false;
            return;
        }
        pos_ = next;
    }
    if (pos_ > 0) {
        prev_ = buf_[pos_ - 1];
        buf_.erase(0, pos_);
        pos_ = 0;
    }
}

RequestScanner::Step RequestScanner::scanAt(std::size_t p, std::size_t& next, const Handler& onRequest) {
    if (!kStarts[static_cast<unsigned char>(buf_[p])]) {
        next = p + 1;
        return Step::Done;
    }
    const char before = p > 0 ? buf_[p - 1] : prev_;
    bool partial = false;

    switch (echoedAt(buf_, p, before, next)) {
        case Match::Yes: return Step::Done;
        case Match::Partial: partial = true; break;
        case Match::No: break;
    }

    Match m = matchAt(buf_, p, kKeepAlive);
    if (m == Match::Yes) {
        onRequest(Request{Request::Kind::KeepAlive});
        next = p + 1;
        return Step::Done;
    }
    partial |= m == Match::Partial;

    m = matchAt(buf_, p, kCommand);
    if (m == Match::Yes) return commandAt(p, next, onRequest);
    partial |= m == Match::Partial;

    m = matchAt(buf_, p, kAlarmsReset);
    if (m == Match::Yes) {
        onRequest(Request{Request::Kind::AlarmsReset});
        next = p + 1;
        return Step::Done;
    }
    partial |= m == Match::Partial;

    m = matchAt(buf_, p, kDbStart);
    if (m == Match::Yes) {
        onRequest(Request{Request::Kind::DbStart});
        next = p + 1;
        return Step::Done;
    }
    partial |= m == Match::Partial;

    next = p + 1;
    return partial ? Step::NeedMore : Step::Done;
}

RequestScanner::Step RequestScanner::commandAt(std::size_t p, std::size_t& next, const Handler& onRequest) {
    const std::size_t v = p + kCommand.size();
    const std::size_t close = valueEnd(buf_, v);
    if (close == npos) return Step::NeedMore;
    next = p + 1;
    if (close == kTooLong) return Step::Done;  // dropped: no integer is that long

    Request r;
    r.kind = Request::Kind::Command;
    if (!parseInt(std::string_view(buf_).substr(v, close - v), r.commandId)) return Step::Done;  // dropped

    // A command whose bytes stop inside a tag or a value may have a key still arriving.
    const bool cut = flushing_ && attrsOfCommand(r.commandId) != CommandAttrs::None && endsInsideTag(buf_, close + 1);

    // Attribute keys, each searched from the end of the previous key's value (or from the same
    // start when the previous key was not found), within this request.
    std::size_t region = npos;  // end of the command's region once the walk has met it
    bool needMore = false;
    std::size_t start = v;
    auto find = [&](std::string_view key, int& out) {
        if (needMore || overflowed_) return false;
        for (std::size_t q = start;; ++q) {
            if (region != npos && q >= region) return false;
            // Every boundary before q was met by this walk; one inside an echoed value it
            // stepped over is text, not the end of the request. So at the end of the bytes (or
            // at a key that is still arriving) the command waits for more.
            if (q >= buf_.size()) {
                if (flushing_ && !cut) region = q;  // the stream paused between tags: the bytes end the request
                else needMore = true;
                return false;
            }
            if (q >= v + kMaxCommandBytes) {  // the request has run past any real command
                overflowed_ = true;
                return false;
            }
            if (boundaryAt(buf_, q)) {  // the command's request ended: the next one's keys are not its own
                region = q;
                return false;
            }
            std::size_t skip = 0;
            const Match e = echoedAt(buf_, q, q > 0 ? buf_[q - 1] : prev_, skip);
            if (e == Match::Yes) {
                q = skip - 1;
                continue;
            }
            const Match k = matchAt(buf_, q, key);
            if (k == Match::Yes) {
                const std::size_t vs = q + key.size();
                const std::size_t ve = valueEnd(buf_, vs);
                if (ve == npos) {  // the value is still arriving
                    needMore = true;
                    return false;
                }
                if (ve == kTooLong) {  // no attribute value is that long
                    overflowed_ = true;
                    return false;
                }
                out = attrValue(std::string_view(buf_).substr(vs, ve - vs));
                start = ve;
                return true;
            }
            if (e == Match::Partial || k == Match::Partial) {  // the key is still arriving
                needMore = true;
                return false;
            }
        }
    };

    switch (attrsOfCommand(r.commandId)) {
        case CommandAttrs::None: break;
        case CommandAttrs::DeviceId: find(kKeyDeviceId, r.deviceId); break;
        case CommandAttrs::TestAll:
            find(kKeyDeviceId, r.deviceId);
            find(kKeyLevel, r.level);
            find(kKeyType, r.type);
            find(kKeyNum1, r.num1);
            find(kKeyNum2, r.num2);
            find(kKeyNum3, r.num3);
            break;
        case CommandAttrs::Address:
            find(kKeyType, r.type);
            find(kKeyNum1, r.num1);
            find(kKeyNum2, r.num2);
            find(kKeyNum3, r.num3);
            break;
        case CommandAttrs::StateOfOne:
            find(kKeyType, r.type);
            if (!needMore && r.type > 0) {
                find(kKeyNum1, r.num1);
                find(kKeyNum2, r.num2);
                find(kKeyNum3, r.num3);
            }
            break;
    }
    if (overflowed_) return Step::Done;  // the caller drops the stream
    // Never a guess: a key or value cut off by a pause keeps the command waiting; cut off by the
    // close, the command is dropped.
    if (needMore && flushing_ && flushEnd_ == End::Closed) return Step::Done;
    if (needMore) {
        held_ = true;
        return Step::NeedMore;
    }
    onRequest(r);
    return Step::Done;
}

}  // namespace kavox::integration
