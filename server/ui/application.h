// The wardcore program: entry checks, the application object and the main window's run.
#pragma once

namespace kavox::server {

// Runs wardcore and returns its exit code: kExitClean after a clean close (a stop signal during
// start-up included), kExitRefused after a refusal or a failed start.
int RunWardcore(int argc, char** argv);

}  // namespace kavox::server
