#include "xvfb.h"

#include <chrono>

namespace kavox::testsupport {

using namespace std::chrono_literals;

std::unique_ptr<PipedProcess> StartXvfb(std::string& name) {
    name.clear();
    // -displayfd: the server picks a free display and writes its number to our pipe.
    auto xvfb = std::make_unique<PipedProcess>(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-screen",
                                                                        "0", "1024x768x24", "-nolisten", "tcp"});
    if (!xvfb->readUntil("\n", 20s)) return xvfb;
    std::string n = xvfb->said();
    while (!n.empty() && (n.back() == '\n' || n.back() == ' '))
        n.pop_back();
    if (!n.empty()) name = ":" + n;
    return xvfb;
}

}  // namespace kavox::testsupport
