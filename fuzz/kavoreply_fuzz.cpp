// The Kavo reply receiver of a serial port, fed received bytes in random reads with a take()
// after each read, as CSerial reads a reply.
//
// Whatever it keeps between reads, the receiver must accept exactly the frame that a scan of all
// bytes read since the last accepted frame accepts (while they fit in its capacity), and a frame
// it hands out is a whole reply: start, marker, the wanted address, a reply code, n + 6 bytes
// with a checksum in one of the two forms, zeros after it.
#include "fuzz/fuzzsupport.h"
#include "server/serial/frames.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

namespace {

void checkFrame(const kavox::serial::TKavoReply& out, int addr) {
    FUZZ_CHECK(out[0] == kavox::serial::kKavoStart);
    FUZZ_CHECK(out[1] == kavox::serial::kKavoExtMarker);
    FUZZ_CHECK(addr == kavox::serial::kKavoAnyAddr || out[2] == addr);
    FUZZ_CHECK(kavox::serial::IsReplyCode(static_cast<uint8_t>(out[4])));
    const std::size_t n = static_cast<std::size_t>(out[3]);
    unsigned sum = 0;
    for (std::size_t i = 1; i < n + 5; ++i) sum += static_cast<unsigned>(out[i]);
    const auto full = static_cast<uint8_t>(sum);
    const auto without = static_cast<uint8_t>(full - addr + 1);
    FUZZ_CHECK(out[n + 5] == full || out[n + 5] == without);
    for (std::size_t i = n + 6; i < out.size(); ++i) FUZZ_CHECK(out[i] == 0);
    for (int v : out) FUZZ_CHECK(v >= 0 && v <= 255);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider fdp(data, size);
    // Address 1..255 or 101 (any device); mostly a few fixed ones so frames of the seeds match.
    int addr = fdp.ConsumeIntegralInRange<int>(0, 255);
    if (addr == 0) addr = kavox::serial::kKavoAnyAddr;
    const std::size_t reads = fdp.ConsumeIntegralInRange<std::size_t>(0, 32);
    std::vector<std::size_t> sizes;
    for (std::size_t i = 0; i < reads && fdp.remaining_bytes() > 0; ++i)
        sizes.push_back(fdp.ConsumeIntegralInRange<std::size_t>(0, 1400));
    const std::vector<uint8_t> stream = fdp.ConsumeRemainingBytes<uint8_t>();

    kavox::serial::KavoReplyReceiver rx;
    std::vector<uint8_t> since;  // every byte read since the last accepted frame
    bool modelExact = true;      // false once more bytes arrived than the receiver holds
    kavox::serial::TKavoReply got{};
    kavox::serial::TKavoReply want{};

    auto read = [&](std::span<const uint8_t> bytes) {
        rx.append(bytes);
        since.insert(since.end(), bytes.begin(), bytes.end());
        if (since.size() > kavox::serial::KavoReplyReceiver::kCapacityBytes) modelExact = false;
        FUZZ_CHECK(rx.held() <= kavox::serial::KavoReplyReceiver::kCapacityBytes);
        const int r = rx.take(addr, got);
        FUZZ_CHECK(r == kavox::serial::kReplyOk || r < 0);
        if (r == kavox::serial::kReplyOk) {
            checkFrame(got, addr);
            FUZZ_CHECK(rx.held() == 0);
        } else {
            for (int v : got) FUZZ_CHECK(v == 0);
        }
        if (modelExact) {
            const int w = kavox::serial::DecodeKavoReply(since, addr, want);
            FUZZ_CHECK((w == kavox::serial::kReplyOk) == (r == kavox::serial::kReplyOk));
            if (r == kavox::serial::kReplyOk) FUZZ_CHECK(got == want);
        }
        if (r == kavox::serial::kReplyOk) {
            since.clear();
            modelExact = true;
        }
    };

    std::size_t at = 0;
    for (std::size_t n : sizes) {
        const std::size_t take = std::min(n, stream.size() - at);
        read(std::span(stream).subspan(at, take));
        at += take;
    }
    read(std::span(stream).subspan(at));
    rx.clear();
    FUZZ_CHECK(rx.take(addr, got) == kavox::serial::kReplyNone);
    return 0;
}
