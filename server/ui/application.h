// The wardcore program: entry checks, the application object and the main window's run.
#pragma once

namespace kavox::server {

// Runs wardcore and returns its exit code (0 in every case).
int RunWardcore(int argc, char** argv);

}  // namespace kavox::server
