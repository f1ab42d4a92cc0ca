// A private X server for window tests: Xvfb on a display it picks itself, so tests run in parallel.
#pragma once

#include "childprocess.h"

#include <memory>
#include <string>

namespace kavox::testsupport {

// Starts Xvfb (1024 x 768, 24 bits) on a free display. The server's process (stopped by its process
// id when it goes) and in name its display ":<n>"; name is empty when it did not start.
std::unique_ptr<PipedProcess> StartXvfb(std::string& name);

}  // namespace kavox::testsupport
