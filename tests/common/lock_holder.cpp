// Holds a named single-instance lock until killed or until its standard input closes.
// Prints "held" or "busy" once the lock was tried.
#include "common/myapi.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const int got = kavox::CreateInstanceMutex(argv[1]);
    std::printf("%s\n", got ? "held" : "busy");
    std::fflush(stdout);
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    return 0;
}
