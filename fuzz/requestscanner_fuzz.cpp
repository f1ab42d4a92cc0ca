// The integration request scanner over one connection's byte stream, cut into random reads.
//
// The requests found must not depend on how TCP cut the stream: the same bytes fed in one read
// and fed in the random pieces give the same requests in the same order, and both fail (a command
// whose attributes run past the bound) or neither, also after a closing tag ends a command still
// waiting for its attributes. The kept tail never exceeds the bytes fed.
#include "fuzz/fuzzsupport.h"
#include "server/integration/requestscanner.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

using kavox::integration::Request;
using kavox::integration::RequestScanner;

namespace {

using Key = std::tuple<int, int, int, int, int, int, int, int>;

Key keyOf(const Request& r) {
    return {static_cast<int>(r.kind), r.commandId, r.deviceId, r.level, r.type, r.num1, r.num2, r.num3};
}

struct Run {
    RequestScanner scanner;
    std::vector<Key> found;
    std::size_t fed = 0;

    void feed(std::string_view bytes) {
        fed += bytes.size();
        scanner.feed(bytes, [this](const Request& r) { found.push_back(keyOf(r)); });
        FUZZ_CHECK(scanner.tailSize() <= fed);
        FUZZ_CHECK(scanner.tailSize() <= kavox::integration::kMaxTailBytes);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider fdp(data, size);
    // The read sizes come from the end of the input, the stream from its front, so a seed that
    // is a plain request stays a request.
    const std::size_t reads = fdp.ConsumeIntegralInRange<std::size_t>(0, 48);
    std::vector<std::size_t> sizes;
    for (std::size_t i = 0; i < reads && fdp.remaining_bytes() > 0; ++i)
        sizes.push_back(fdp.ConsumeIntegralInRange<std::size_t>(0, 600));
    const std::string stream = fdp.ConsumeRemainingBytesAsString();

    Run whole;
    whole.feed(stream);

    Run pieces;
    std::size_t at = 0;
    for (std::size_t n : sizes) {
        const std::size_t take = std::min(n, stream.size() - at);
        pieces.feed(std::string_view(stream).substr(at, take));
        at += take;
    }
    pieces.feed(std::string_view(stream).substr(at));
    FUZZ_CHECK(pieces.found == whole.found);
    FUZZ_CHECK(pieces.scanner.overflowed() == whole.scanner.overflowed());

    // A closing tag ends whatever command still waits for its attributes, the same in both.
    constexpr std::string_view kClose = "</KavoPlusPacket>\r\n";
    whole.feed(kClose);
    pieces.feed(kClose.substr(0, 5));
    pieces.feed(kClose.substr(5));
    FUZZ_CHECK(pieces.found == whole.found);
    return 0;
}
