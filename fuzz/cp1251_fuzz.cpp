// The Windows-1251 conversion both ways on any bytes, checked against a strict UTF-8 decoder.
//
// Bytes -> UTF-8 is valid UTF-8 with one character per byte and converts back to the same bytes.
// Any text -> bytes gives one byte per character of valid UTF-8, '?' for a character the code
// page lacks, and never more bytes than the text has. Case folding is the same for a string and
// its upper-case form.
#include "common/cp1251.h"
#include "fuzz/fuzzsupport.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace kavox::text;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::string utf8 = toUtf8(bytes);
    std::vector<char32_t> cps;
    FUZZ_CHECK(fuzzsupport::decodeUtf8(utf8, &cps));
    FUZZ_CHECK(cps.size() == bytes.size());
    FUZZ_CHECK(utf8Length(utf8) == bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        FUZZ_CHECK(cps[i] == cp1251ToUnicode(b));
        unsigned char back = 0;
        FUZZ_CHECK(unicodeToCp1251(cps[i], back) && back == b);
    }
    FUZZ_CHECK(toCp1251(utf8) == bytes);

    // The same bytes read as UTF-8 text.
    const std::string wire = toCp1251(bytes);
    FUZZ_CHECK(wire.size() <= bytes.size());
    std::vector<char32_t> text;
    if (fuzzsupport::decodeUtf8(bytes, &text)) {
        FUZZ_CHECK(wire.size() == text.size());
        FUZZ_CHECK(utf8Length(bytes) == text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            unsigned char b = 0;
            if (unicodeToCp1251(text[i], b)) FUZZ_CHECK(static_cast<unsigned char>(wire[i]) == b);
            else FUZZ_CHECK(wire[i] == '?');
        }
    }

    const std::string upper = cp1251UpperCase(bytes);
    FUZZ_CHECK(upper.size() == bytes.size());
    FUZZ_CHECK(cp1251EqualNoCase(bytes, upper));
    FUZZ_CHECK(cp1251UpperCase(upper) == upper);
    return 0;
}
