// wardview's server link given any byte stream in two reads: every packet it cuts ends with the
// exact end tag, nothing is lost or doubled while the unfinished packet stays within its bound,
// and each packet becomes one script string of valid UTF-8 without a raw line break; the traffic
// log's masking keeps valid UTF-8 valid.
#include "fuzz/fuzzsupport.h"
#include "view/core/serverlink.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace kavox::view;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t cut = data[0] % (stream.size() + 1);
    PacketReader reader;
    std::vector<std::string> packets;
    const bool ok = reader.feed(std::string_view(stream).substr(0, cut), packets) &&
                    reader.feed(std::string_view(stream).substr(cut), packets);
    std::string joined;
    for (const std::string& p : packets) {
        FUZZ_CHECK(p.size() >= sizeof kPacketEnd - 1);
        FUZZ_CHECK(p.compare(p.size() - (sizeof kPacketEnd - 1), std::string::npos, kPacketEnd) == 0);
        FUZZ_CHECK(p.size() <= kMaxPacketBytes + 1);
        joined += p;
        const std::string arg = transcodeXML(p);
        FUZZ_CHECK(arg.size() >= 2 && arg.front() == '"' && arg.back() == '"');
        FUZZ_CHECK(arg.find('\n') == std::string::npos && arg.find('\r') == std::string::npos);
        FUZZ_CHECK(fuzzsupport::decodeUtf8(arg));
    }
    if (ok) {
        FUZZ_CHECK(joined.size() + reader.pendingBytes() == stream.size());
        FUZZ_CHECK(stream.compare(0, joined.size(), joined) == 0);
    }
    if (fuzzsupport::decodeUtf8(stream)) FUZZ_CHECK(fuzzsupport::decodeUtf8(MaskPasswords(stream)));
    return 0;
}
