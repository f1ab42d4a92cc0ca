// SIGTERM and SIGINT as a readable descriptor: the handler only writes one byte into a pipe (the
// self-pipe), and the main loop reads the descriptor and runs the close there.
#pragma once

namespace kavox {

// Installs the handlers for SIGTERM and SIGINT once per process; returns the read end of the
// pipe (non-blocking, close-on-exec), or -1 when the pipe cannot be made.
int InstallStopSignals();

// Reads every byte waiting on the read end; returns the signal numbers' count read.
int DrainStopSignals(int readFd);

}  // namespace kavox
