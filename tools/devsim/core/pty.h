// A pseudo-terminal pair that stands in for a serial line: the simulator holds the master side,
// the program under test opens the slave through <program folder>/ports/COMN. Both sides are raw
// before anyone else opens the slave, and the simulator keeps a slave descriptor open so that the
// master never reads EIO when the program closes its port.
#pragma once

#include <string>

namespace kavox::devsim {

class PtyPair {
public:
    // Opens the pair and links <folder>/ports/COM<port> to the slave (folder with or without a
    // trailing '/'; ports/ is created when missing; an existing link of that name is replaced).
    // Throws std::runtime_error when the pair or the link cannot be made.
    PtyPair(const std::string& folder, int port);
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int masterFd() const { return master_; }
    int port() const { return port_; }
    const std::string& slavePath() const { return slavePath_; }
    const std::string& linkPath() const { return linkPath_; }

private:
    int master_ = -1;
    int slave_ = -1;
    int port_ = 0;
    std::string slavePath_;
    std::string linkPath_;
};

}  // namespace kavox::devsim
