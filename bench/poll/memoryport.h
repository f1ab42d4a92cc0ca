// A serial port in memory for the poll benchmarks: what the device answers to a request written
// to it waits at once to be read.
#pragma once

#include "server/serial/cserial.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace kavox::bench {

class MemoryPort : public kavox::serial::PortDevice {
public:
    bool open(int, int) override { return open_ = true; }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    int write(const uint8_t* buf, int count, int) override {
        const std::vector<uint8_t> reply = answer(buf, count);
        rx_.insert(rx_.end(), reply.begin(), reply.end());
        return count;
    }
    int waiting() override { return static_cast<int>(rx_.size()); }
    int read(uint8_t* buf, int max) override {
        int n = 0;
        for (; n < max && !rx_.empty(); ++n) {
            buf[n] = rx_.front();
            rx_.pop_front();
        }
        return n;
    }
    void dropInput() override { rx_.clear(); }

protected:
    // The device's answer to one write (empty: none).
    virtual std::vector<uint8_t> answer(const uint8_t* buf, int count) = 0;
    // A reply frame: the sum of its bytes from the second on appended.
    static std::vector<uint8_t> withSum(std::vector<uint8_t> frame) {
        unsigned sum = 0;
        for (std::size_t i = 1; i < frame.size(); ++i)
            sum += frame[i];
        frame.push_back(static_cast<uint8_t>(sum));
        return frame;
    }

private:
    bool open_ = false;
    std::deque<uint8_t> rx_;
};

}  // namespace kavox::bench
