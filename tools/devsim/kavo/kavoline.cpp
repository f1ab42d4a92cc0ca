#include "kavoline.h"

#include <charconv>

namespace devsim::kavo {
namespace {

constexpr size_t kRequestLogMax = 10000;

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        size_t j = i;
        while (j < text.size() && text[j] != ' ' && text[j] != '\t')
            ++j;
        if (j > i) out.push_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}

template <class T>
bool number(std::string_view s, T& v, int base) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    return ec == std::errc() && p == s.data() + s.size();
}

bool hexBytes(std::span<const std::string_view> in, std::vector<uint8_t>& out) {
    out.clear();
    for (auto w : in) {
        unsigned v = 0;
        if (!number(w, v, 16) || v > 0xFF) return false;
        out.push_back(static_cast<uint8_t>(v));
    }
    return true;
}

}  // namespace

std::vector<Piece> Answer(const DeviceScript& s, uint8_t addr, const serial::KavoRequest& request) {
    if (s.silent) return {};
    Reply reply;
    if (auto it = s.replies.find(request.command); it != s.replies.end()) {
        reply = it->second;
    } else if (!s.ackOthers) {
        return {};
    }
    const uint8_t from = s.replyAddr >= 0 ? static_cast<uint8_t>(s.replyAddr) : addr;
    std::array<uint8_t, serial::kMaxReplyBytes> buf{};
    const size_t len = serial::EncodeKavoReplyInto(buf, from, reply.code, reply.payload, s.sumForm);
    if (s.badChecksum) buf[len - 1] = static_cast<uint8_t>(buf[len - 1] + 1);

    std::vector<uint8_t> frame(s.noise);
    frame.insert(frame.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(len));
    if (s.splitAt == 0 || s.splitAt >= frame.size()) return {Piece{frame, s.lateMs}};
    return {Piece{{frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(s.splitAt)}, s.lateMs},
            Piece{{frame.begin() + static_cast<std::ptrdiff_t>(s.splitAt), frame.end()}, s.lateMs + s.splitGapMs}};
}

std::optional<std::string> ApplyOption(std::string_view option, DeviceScript& s) {
    const auto w = words(option);
    if (w.empty()) return "empty option";
    const std::string_view key = w[0];
    const auto args = std::span<const std::string_view>(w).subspan(1);
    auto needArgs = [&](size_t n) { return args.size() == n; };
    if (key == "reply") {
        std::vector<uint8_t> bytes;
        if (args.size() < 2 || !hexBytes(args, bytes)) return "reply <cmd> <code> [payload...] in hex";
        s.replies[bytes[0]] = Reply{bytes[1], {bytes.begin() + 2, bytes.end()}};
    } else if (key == "ack" && needArgs(1) && (args[0] == "all" || args[0] == "none")) {
        s.ackOthers = args[0] == "all";
    } else if (key == "broadcast" && needArgs(0)) {
        s.answersBroadcast = true;
    } else if (key == "silent" && needArgs(0)) {
        s.silent = true;
    } else if (key == "late" && needArgs(1)) {
        if (!number(args[0], s.lateMs, 10) || s.lateMs < 0) return "late <ms>";
    } else if (key == "split" && needArgs(2)) {
        if (!number(args[0], s.splitAt, 10) || !number(args[1], s.splitGapMs, 10) || s.splitGapMs < 0)
            return "split <bytes first> <gap ms>";
    } else if (key == "noise") {
        if (!hexBytes(args, s.noise)) return "noise <bytes in hex>";
    } else if (key == "badsum" && needArgs(0)) {
        s.badChecksum = true;
    } else if (key == "wrongaddr" && needArgs(1)) {
        if (!number(args[0], s.replyAddr, 10) || s.replyAddr < 0 || s.replyAddr > 255) return "wrongaddr <address>";
    } else if (key == "sumform" && needArgs(1) && (args[0] == "full" || args[0] == "noaddr")) {
        s.sumForm = args[0] == "full" ? serial::ReplySum::Full : serial::ReplySum::WithoutAddress;
    } else {
        return "unknown option: " + std::string(option);
    }
    return std::nullopt;
}

void KavoLine::setDevice(uint8_t addr, DeviceScript script) {
    std::lock_guard lock(mu_);
    devices_[addr] = std::move(script);
}

void KavoLine::removeDevice(uint8_t addr) {
    std::lock_guard lock(mu_);
    devices_.erase(addr);
}

std::vector<serial::KavoRequest> KavoLine::requests() const {
    std::lock_guard lock(mu_);
    return log_;
}

void KavoLine::clearRequests() {
    std::lock_guard lock(mu_);
    log_.clear();
}

void KavoLine::onBytes(std::span<const uint8_t> bytes, LineOutput& out) {
    std::lock_guard lock(mu_);
    stream_.append(bytes, std::chrono::steady_clock::now());
    stream_.drain([&](std::span<const uint8_t> held) {
        serial::KavoRequest req;
        const serial::DecodeResult r = serial::DecodeKavoRequest(held, req);
        if (r.status != serial::DecodeStatus::Ok) return r;
        if (log_.size() < kRequestLogMax) log_.push_back(req);
        for (const auto& [addr, script] : devices_) {
            const bool mine = req.addr == addr || (req.addr == serial::kKavoBroadcast && script.answersBroadcast);
            if (!mine) continue;
            for (const Piece& p : Answer(script, addr, req))
                out.send(p.bytes, p.delayMs);
        }
        return r;
    });
}

}  // namespace devsim::kavo
