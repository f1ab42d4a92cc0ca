// The Lyrne import on any bytes: the lines never hold a line-end byte, and every point made has
// type 100, a name, the point id and kind "CO" having been read, and no more points than lines.
#include "fuzz/fuzzsupport.h"
#include "setup/lyrneimport.h"

#include <cstdint>
#include <string>

using namespace kavox::setup;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = LyrneLines(bytes);
    FUZZ_CHECK(lines.size() <= size);
    for (const std::string& line : lines)
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
    const auto points = ParseLyrnePoints(lines);
    FUZZ_CHECK(points.size() <= lines.size());
    for (const auto& p : points) {
        FUZZ_CHECK(p.Type == 100 && p.Level == 1);
        FUZZ_CHECK(!p.Name.empty() && !p.IconPath[0].empty());
    }
    return 0;
}
