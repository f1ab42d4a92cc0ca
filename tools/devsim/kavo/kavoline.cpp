/*
 * Bytes from the line become requests, and each request becomes timed reply pieces. onBytes feeds
 * the stream, logs each decoded frame and hands it to Answer for the devices it addresses. Answer
 * takes a scripted reply first, then the device's model, then a bare acknowledgement, and finally
 * applies the scripted line faults. ApplyOption edits a script from text, and device() stores the
 * result. One mutex guards the devices, the log and the stream, and it is held while answering
 * because a model's state can change with a request.
 */
#include "tools/devsim/kavo/kavoline.h"

#include "tools/devsim/core/words.h"

namespace kavox::devsim::kavo {
namespace {

// Once the log holds this many requests, later ones are still answered but no longer recorded.
constexpr size_t kRequestLogMax = LineModel::kHeardMax;

// The output is cleared first, so after a failure it holds the bytes before the bad word. No words
// at all is a success with no bytes.
bool hexBytes(std::span<const std::string_view> in, std::vector<uint8_t>& out) {
    out.clear();
    for (auto w : in) {
        unsigned v = 0;
        if (!ReadNumber(w, v, 16) || v > 0xFF) return false;
        out.push_back(static_cast<uint8_t>(v));
    }
    return true;
}

// No argument or "on" sets the flag, "off" clears it; false for anything else.
bool switchArg(std::span<const std::string_view> args, bool& flag) {
    if (args.empty() || (args.size() == 1 && args[0] == "on")) {
        flag = true;
        return true;
    }
    if (args.size() == 1 && args[0] == "off") {
        flag = false;
        return true;
    }
    // The flag keeps its value here, and the branch in ApplyOption does not match, so the user
    // gets the unknown option text.
    return false;
}

}  // namespace

std::vector<Piece> Answer(DeviceScript& s, uint8_t addr, const wire::KavoRequest& request) {
    // A silent device returns before its model sees the request, so a poll in that time latches
    // nothing and advances no test.
    if (s.silent) return {};
    Reply reply;
    // A scripted reply bypasses the model and ackOthers alike: the model's state stays as it was,
    // even if the command would have changed it.
    if (auto it = s.replies.find(request.command); it != s.replies.end()) {
        reply = it->second;
    } else if (s.pemo || s.procUnit) {
        auto answer = s.pemo ? PemoAnswer(*s.pemo, request) : ProcessingUnitAnswer(*s.procUnit, request);
        // The block models run first and their acknowledgement is withheld afterwards; state
        // replies still go out. SensorAnswer and UnitAnswer take the flag themselves.
        if (!answer || (!s.ackOthers && answer->code == kAckCode)) return {};
        reply = Reply{answer->code, std::move(answer->payload)};
    } else if (s.sensor) {
        auto answer = SensorAnswer(*s.sensor, request, s.ackOthers);
        if (!answer) return {};
        reply = Reply{answer->code, std::move(answer->payload)};
    } else if (s.unit) {
        auto answer = UnitAnswer(*s.unit, request, s.ackOthers);
        if (!answer) return {};
        reply = Reply{answer->code, std::move(answer->payload)};
    } else if (!s.ackOthers) {
        // With acknowledgements on, the default Reply stands: the acknowledge code with no
        // payload.
        return {};
    }
    // A broadcast is answered under the device's own address, not 255, unless replyAddr overrides
    // it.
    const uint8_t from = s.replyAddr >= 0 ? static_cast<uint8_t>(s.replyAddr) : addr;
    std::vector<uint8_t> wireReply = wire::KavoReply(from, reply.code, reply.payload, s.sumForm);
    // The cast makes a last byte of FF wrap to 00, so the sum is wrong for any value.
    if (s.badChecksum) wireReply.back() = static_cast<uint8_t>(wireReply.back() + 1);

    std::vector<uint8_t> frame(s.noise);
    frame.insert(frame.end(), wireReply.begin(), wireReply.end());
    // The split counts noise bytes too: two noise bytes and a split at 3 leave one reply byte in
    // the first piece. A split at 0 or past the last byte would make an empty piece, so the frame
    // goes out whole.
    if (s.splitAt == 0 || s.splitAt >= frame.size()) return {Piece{frame, s.lateMs}};
    // Both delays count from the request: late 300 with a gap of 40 sends the pieces at 300 and
    // 340 ms.
    return {Piece{{frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(s.splitAt)}, s.lateMs},
            Piece{{frame.begin() + static_cast<std::ptrdiff_t>(s.splitAt), frame.end()}, s.lateMs + s.splitGapMs}};
}

std::optional<std::string> ApplyOption(std::string_view option, DeviceScript& s) {
    const auto w = Words(option);
    if (w.empty()) return "empty option";
    const std::string_view key = w[0];
    const auto args = std::span<const std::string_view>(w).subspan(1);
    if (key == "kind" && args.size() == 1 && (args[0] == "pemo" || args[0] == "brisam" || args[0] == "ombra")) {
        // Answer asks the first model it finds, so choosing a block kind drops the other models
        // and starts from a fresh one.
        s.sensor.reset();
        s.unit.reset();
        s.pemo.reset();
        s.procUnit.reset();
        if (args[0] == "pemo") {
            s.pemo.emplace();
            s.answersBroadcast = true;
        } else {
            s.procUnit.emplace();
            s.procUnit->ombra = args[0] == "ombra";
        }
        return std::nullopt;
    }
    if (key == "kind" && args.size() == 1) {
        s.pemo.reset();
        s.procUnit.reset();
        // A unit kind makes the device a multi-input unit; any other kind word is the sensor's.
        if (const auto kind = UnitKindNamed(args[0])) {
            s.sensor.reset();
            s.unit = Unit{};
            s.unit->kind = *kind;
            return std::nullopt;
        }
        s.unit.reset();
    } else {
        // Three outcomes: nothing means the key is not the model's and the search goes on, an
        // empty text means done, any other text is the error.
        std::optional<std::string> modelResult;
        if (s.pemo)
            modelResult = ApplyPemoOption(key, args, *s.pemo);
        else if (s.procUnit)
            modelResult = ApplyProcessingUnitOption(key, args, *s.procUnit);
        else if (s.unit)
            modelResult = ApplyUnitOption(key, args, *s.unit);
        if (modelResult) {
            if (modelResult->empty()) return std::nullopt;
            return modelResult;
        }
    }
    // Sensor keys are claimed even when no sensor is set, so "alarm on" for a plain device reports
    // the missing kind. A line setting below must not reuse one of those keys.
    if (auto sensorResult = ApplySensorOption(key, args, s.sensor)) {
        if (sensorResult->empty()) return std::nullopt;
        return sensorResult;
    }
    // A wrong word count makes the branch not match, so "late" with two numbers ends as an unknown
    // option, not with the usage text.
    auto needArgs = [&](size_t n) { return args.size() == n; };
    if (key == "reply") {
        std::vector<uint8_t> bytes;
        if (args.size() < 2 || !hexBytes(args, bytes)) return "reply <cmd> <code> [payload...] in hex";
        // "reply 22 31 12 80 01" stores code 31 with payload 12 80 01 under command 22, replacing
        // an earlier reply to that command.
        s.replies[bytes[0]] = Reply{bytes[1], {bytes.begin() + 2, bytes.end()}};
    } else if (key == "ack" && needArgs(1) && (args[0] == "all" || args[0] == "none")) {
        s.ackOthers = args[0] == "all";
    } else if (key == "broadcast" && switchArg(args, s.answersBroadcast)) {
    } else if (key == "silent" && switchArg(args, s.silent)) {
    } else if (key == "late" && needArgs(1)) {
        if (!ReadNumber(args[0], s.lateMs, 10) || s.lateMs < 0) return "late <ms>";
    } else if (key == "split" && needArgs(2)) {
        if (!ReadNumber(args[0], s.splitAt, 10) || !ReadNumber(args[1], s.splitGapMs, 10) || s.splitGapMs < 0)
            return "split <bytes first> <gap ms>";
    } else if (key == "noise") {
        if (!hexBytes(args, s.noise)) return "noise <bytes in hex>";
    } else if (key == "badsum" && switchArg(args, s.badChecksum)) {
    } else if (key == "wrongaddr" && needArgs(1)) {
        if (!ReadNumber(args[0], s.replyAddr, 10) || s.replyAddr < 0 || s.replyAddr > 255) return "wrongaddr <address>";
    } else if (key == "sumform" && needArgs(1) && (args[0] == "full" || args[0] == "noaddr")) {
        s.sumForm = args[0] == "full" ? wire::ReplySum::Full : wire::ReplySum::WithoutAddress;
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

std::vector<wire::KavoRequest> KavoLine::requests() const {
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
        wire::KavoRequest req;
        const wire::Parsed r = wire::ParseKavoRequest(held, req);
        if (r.status != wire::Parse::Frame) return r;
        if (log_.size() < kRequestLogMax) log_.push_back(req);
        for (auto& [addr, script] : devices_) {
            // Several devices can answer one broadcast; the map makes them do so in ascending
            // address order.
            const bool mine = req.addr == addr || (req.addr == wire::kBroadcast && script.answersBroadcast);
            if (!mine) continue;
            for (const Piece& p : Answer(script, addr, req))
                out.send(p.bytes, p.delayMs);
        }
        return r;
    });
}

std::optional<std::string> KavoLine::device(const std::vector<std::string_view>& words) {
    int addr = 0;
    if (words.empty() || !ReadNumber(words[0], addr, 10) || addr < 1 || addr > 255)
        return "dev <line> <addr 1-255> [option]";
    std::string option;
    // The words are joined with single spaces because ApplyOption splits the text itself.
    for (size_t k = 1; k < words.size(); ++k)
        option.append(k > 1 ? " " : "").append(words[k]);
    std::lock_guard lock(mu_);
    // The option works on a copy that is stored only on success. A refused "noise" has already
    // cleared the copy's noise, but the device on the line keeps its own.
    DeviceScript script =
        devices_.count(static_cast<uint8_t>(addr)) ? devices_[static_cast<uint8_t>(addr)] : DeviceScript{};
    if (!option.empty())
        if (auto err = ApplyOption(option, script)) return err;
    devices_[static_cast<uint8_t>(addr)] = std::move(script);
    return std::nullopt;
}

std::vector<Heard> KavoLine::heard() const {
    std::lock_guard lock(mu_);
    std::vector<Heard> out;
    out.reserve(log_.size());
    for (const auto& r : log_)
        out.push_back({std::to_string(r.addr), r.frame});
    return out;
}

}  // namespace kavox::devsim::kavo
