// Opens a shared area, fills it with one byte value and holds it until killed or until its
// standard input closes. Prints "ready" once the area is filled, "failed: ..." when it cannot open.
//   area_holder <name> <size> <byte>
#include "common/sharedarea.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    kavox::SharedArea area;
    std::string error;
    if (!area.open(argv[1], std::strtoul(argv[2], nullptr, 10), &error)) {
        std::printf("failed: %s\n", error.c_str());
        return 1;
    }
    std::memset(area.data(), std::atoi(argv[3]), area.size());
    std::printf("ready\n");
    std::fflush(stdout);
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    return 0;
}
