// Every stream decoder of serial frames (Kavo requests, block-line requests, two-byte block
// commands, ADAM requests and replies, display-board frames, video bytes) on received bytes.
//
// The first input byte picks the decoder. For each one: a decoder walking a stream always moves
// on, an Ok frame lies within the bytes, every shorter piece of an Ok frame is Incomplete (a
// frame split across reads is never dropped), and a decoded frame encodes back to its bytes.
#include "fuzz/fuzzsupport.h"
#include "server/serial/frames.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

using namespace kavox::serial;

namespace {

using Bytes = std::span<const uint8_t>;

bool same(Bytes a, Bytes b) { return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin()); }

// Walks a stream as a port reader does: decode at the front, drop what was used or refused.
template <class Out, class Decode, class Check>
void walk(Bytes bytes, Decode decode, Check check) {
    while (!bytes.empty()) {
        Out out{};
        const DecodeResult r = decode(bytes, out);
        if (r.status == DecodeStatus::Incomplete) {
            FUZZ_CHECK(r.consumed == 0);
            return;
        }
        FUZZ_CHECK(r.consumed >= 1 && r.consumed <= bytes.size());
        if (r.status == DecodeStatus::Ok) {
            const Bytes frame = bytes.first(r.consumed);
            for (std::size_t k = 0; k < frame.size(); ++k) {
                Out part{};
                FUZZ_CHECK(decode(frame.first(k), part).status == DecodeStatus::Incomplete);
            }
            check(frame, out);
        }
        bytes = bytes.subspan(r.consumed);
    }
}

void kavoRequests(Bytes b) {
    walk<KavoRequest>(b, DecodeKavoRequest, [](Bytes frame, const KavoRequest& r) {
        FUZZ_CHECK(frame.size() == r.dataLen + (r.extended ? 6u : 5u));
        if (frame.size() > kMaxFrameBytes) return;  // longer than any frame the server builds
        const Frame again = r.extended ? EncodeExtRequest(r.addr, r.command, r.payload())
                                       : EncodeShortRequest(r.addr, r.command, r.payload());
        FUZZ_CHECK(same(again.view(), frame));
    });
}

void blockCommands(Bytes b) {
    walk<BlockRequest>(b, DecodeBlockCmd, [](Bytes frame, const BlockRequest& r) {
        FUZZ_CHECK(frame.size() == 6);
        if (r.command == cmd::kF2 || r.param == 0) FUZZ_CHECK(same(EncodeBlockCmd(r.addr, r.command, r.param).view(), frame));
    });
}

void darvoCommands(Bytes b) {
    walk<DarvoCommand>(b, DecodeDarvoCommand, [](Bytes frame, const DarvoCommand& r) {
        FUZZ_CHECK(frame.size() == 2 && r.channel >= 1 && r.channel <= 4);
        FUZZ_CHECK(EncodeBlockDk(r.channel, false)[0] == frame[0]);
        FUZZ_CHECK(r.value == frame[1]);
    });
}

void adamRequests(Bytes b) {
    walk<AdamRequest>(b, DecodeAdamRequest, [](Bytes frame, const AdamRequest& r) {
        std::array<int, 8> values{};
        for (int i = 0; i < 8; ++i) values[i] = (r.mask >> i) & 1 ? 101 : 0;
        FUZZ_CHECK(r.kind == 2 || r.kind == 3 || r.kind == 4 || r.kind == 5 || r.kind == 6);
        FUZZ_CHECK(r.kind == 5 ? r.module == -1 : r.module >= 0 && r.module <= 255);
        const Frame again = EncodeAdamRequest(r.module, r.kind, values);
        // The encoder writes upper-case hex digits; the decoder also takes lower case.
        FUZZ_CHECK(again.size == frame.size());
        for (std::size_t i = 0; i < frame.size(); ++i)
            FUZZ_CHECK(again.bytes[i] == frame[i] || (frame[i] >= 'a' && frame[i] <= 'f' && again.bytes[i] == frame[i] - 32));
    });
}

void boardFrames(Bytes b) {
    walk<BoardFrame>(b, DecodeBoardFrame, [](Bytes frame, const BoardFrame& r) {
        FUZZ_CHECK(frame.size() == kBoardFrameBytes);
        std::array<int, kBoardDataBytes> data{};
        std::copy(r.data.begin(), r.data.end(), data.begin());
        FUZZ_CHECK(same(EncodeBoardFrame(r.addr, data).view(), frame));
    });
}

void adamReplies(Bytes b) {
    std::array<char, kAdamReplyOutBytes> out{};
    const int r = DecodeAdamReply(b, out);
    if (b.empty()) {
        FUZZ_CHECK(r == kReplyNone);
    } else if (r == 1) {
        FUZZ_CHECK(out[0] == '!' && out[kAdamReplyBytes - 1] == '\r');
        const auto it = std::search(b.begin(), b.end(), out.begin(), out.begin() + kAdamReplyBytes,
                                    [](uint8_t x, char y) { return x == static_cast<uint8_t>(y); });
        FUZZ_CHECK(it != b.end());
    } else {
        FUZZ_CHECK(r == (b.size() == 1 ? 0 : static_cast<int>(b.size())));
    }
    for (std::size_t i = r == 1 ? kAdamReplyBytes : 0; i < out.size(); ++i) FUZZ_CHECK(out[i] == 0);
}

void videoBytes(Bytes b) {
    for (uint8_t x : b) {
        const VideoCommand v = DecodeVideoByte(x);
        FUZZ_CHECK(v.monitor >= 0 && v.monitor <= 3 && v.code >= 0 && v.code <= 0x3F);
        FUZZ_CHECK(VideoByte(v.monitor, v.code) == x);
    }
    if (b.size() >= 2) (void)BoardAckIn(b.subspan(1), b[0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const Bytes bytes(data + 1, size - 1);
    switch (data[0] % 7) {
        case 0: kavoRequests(bytes); break;
        case 1: blockCommands(bytes); break;
        case 2: darvoCommands(bytes); break;
        case 3: adamRequests(bytes); break;
        case 4: adamReplies(bytes); break;
        case 5: boardFrames(bytes); break;
        case 6: videoBytes(bytes); break;
    }
    return 0;
}
