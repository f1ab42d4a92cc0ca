// The simulator's lines: what a handler queues goes out on time and in order, and a line nobody
// reads cannot make the simulator hold more than kPendingMaxBytes.
#include "tools/devsim/core/simulator.h"
#include "tests/support/tempfolder.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Answers every byte with a piece too big to hold, then with two small ones out of order.
struct Flood : kavox::devsim::LineHandler {
    void onBytes(std::span<const uint8_t>, kavox::devsim::LineOutput& out) override {
        out.send(Bytes(kavox::devsim::Simulator::kPendingMaxBytes + 1, 0xAA), 0);
        out.send(Bytes{4, 5}, 60);
        out.send(Bytes{1, 2, 3}, 20);
    }
};

Bytes readFor(int fd, std::chrono::milliseconds wait) {
    Bytes got;
    const auto until = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        uint8_t buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) got.insert(got.end(), buf, buf + n);
    }
    return got;
}

}  // namespace

TEST(SimulatorLine, QueuedPiecesGoOutByTheirTimeAndAnOversizedOneIsLost) {
    kavox::testsupport::TempFolder home("kavox-devsim-sim");
    kavox::devsim::Simulator sim(home.path);
    sim.addLine(6, std::make_unique<Flood>());
    sim.start();
    const int fd = ::open(sim.linkPath(6).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const uint8_t one = 0x22;
    ASSERT_EQ(::write(fd, &one, 1), 1);
    EXPECT_EQ(readFor(fd, std::chrono::milliseconds(400)), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(sim.received(6), (Bytes{0x22}));
    ::close(fd);
}
