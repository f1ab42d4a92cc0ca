/*
 * Splits requests off the front of a byte buffer and builds reply frames. The parsers keep no
 * state and remove nothing: they report how many bytes the caller is to drop, and on NeedMore the
 * caller offers the same bytes again with more behind them.
 */
#include "tools/devsim/core/wire.h"

#include <algorithm>

namespace kavox::devsim::wire {

uint8_t Sum(std::span<const uint8_t> bytes) {
    unsigned s = 0;
    for (uint8_t b : bytes)
        s += b;
    return static_cast<uint8_t>(s & 0xFF);
}

std::string Hex(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (uint8_t b : bytes) {
        if (!out.empty()) out += ' ';
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

Parsed ParseKavoRequest(std::span<const uint8_t> bytes, KavoRequest& out) {
    if (bytes.empty()) return {Parse::NeedMore, 0};
    if (bytes[0] != kStart) return {Parse::Rubbish, 1};
    if (bytes.size() < 3) return {Parse::NeedMore, 0};
    const bool extended = bytes[2] == kExtMarker;
    const size_t header = extended ? 5 : 4;  // bytes before the data: B5 addr [FE] n cmd
    if (bytes.size() < header - 1) return {Parse::NeedMore, 0};
    const size_t n = extended ? bytes[3] : bytes[2];
    // Example: B5 05 00 22 27 has n = 0 and header 4, so length is 5, and the sum covers 05 + 00 +
    // 22 = 27.
    const size_t length = header + n + 1;
    if (bytes.size() < length) return {Parse::NeedMore, 0};
    // Only the start byte is given up on a wrong sum, since a real frame may begin among the bytes
    // after it.
    if (Sum(bytes.subspan(1, length - 2)) != bytes[length - 1]) return {Parse::Rubbish, 1};
    out.addr = bytes[1];
    out.command = bytes[header - 1];
    out.extended = extended;
    out.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(header),
                    bytes.begin() + static_cast<std::ptrdiff_t>(header + n));
    out.frame.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    return {Parse::Frame, length};
}

Parsed ParseBlockRequest(std::span<const uint8_t> bytes, BlockRequest& out) {
    if (bytes.empty()) return {Parse::NeedMore, 0};
    if (bytes[0] != kStart) return {Parse::Rubbish, 1};
    // Refused as soon as byte 2 is there, without waiting for six bytes.
    if (bytes.size() >= 3 && bytes[2] != kExtMarker) return {Parse::Rubbish, 1};
    if (bytes.size() < kBlockRequestBytes) return {Parse::NeedMore, 0};
    if (Sum(bytes.subspan(1, 4)) != bytes[5]) return {Parse::Rubbish, 1};
    out = {bytes[1], bytes[3], bytes[4]};
    return {Parse::Frame, kBlockRequestBytes};
}

std::vector<uint8_t> KavoReply(uint8_t addr, uint8_t code, std::span<const uint8_t> payload, ReplySum form) {
    const size_t n = std::min<size_t>(payload.size(), 255);
    std::vector<uint8_t> f{kStart, kExtMarker, addr, static_cast<uint8_t>(n), code};
    f.insert(f.end(), payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(n));
    uint8_t sum = Sum(std::span<const uint8_t>(f).subspan(1));
    // Wraps modulo 256. Address 05 with code 30 and no payload sums to 33, and this form gives 33
    // - 05 + 1 = 2F.
    if (form == ReplySum::WithoutAddress) sum = static_cast<uint8_t>(sum - addr + 1);
    f.push_back(sum);
    return f;
}

}  // namespace kavox::devsim::wire
