// A serial line under a test's control, put beneath a CSerial in place of the tty: it records every
// write with the clock's time and queues the bytes a scripted device answers with. Tests of the
// start-up and of the pollers run the real frame code of CSerial over it.
#pragma once

#include "common/clock.h"
#include "server/serial/portdevice.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace kavox::testsupport {

class ScriptedLine : public kavox::serial::PortDevice {
public:
    using Bytes = std::vector<uint8_t>;
    struct Write {
        Bytes bytes;
        uint32_t atMs;  // the clock's tick when written
    };

    // What the test sets and reads; the line is shared with the test through a pointer, as the
    // CSerial owns it.
    struct Script {
        int failingOpens = 0;                       // opens refused before one succeeds; -1: all
        std::function<Bytes(const Bytes&)> answer;  // bytes the device sends back to a write
        int opens = 0;                              // open attempts
        std::vector<Write> writes;                  // every write, in order
        Bytes unsolicited;                          // bytes the device sends on its own; the
                                                    // line takes them at the next look at input
    };

    explicit ScriptedLine(Script& script) : s_(script) {}

    bool open(int, int) override {
        ++s_.opens;
        if (s_.failingOpens < 0) return false;
        if (s_.failingOpens > 0) {
            --s_.failingOpens;
            return false;
        }
        open_ = true;
        rx_.clear();
        return true;
    }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    int write(const uint8_t* buf, int count, int) override {
        if (!open_) return 0;
        Bytes b(buf, buf + count);
        s_.writes.push_back({b, kavox::GetClock().tickMs()});
        if (s_.answer)
            for (uint8_t x : s_.answer(b))
                rx_.push_back(x);
        return count;
    }
    int waiting() override {
        if (!open_) return 0;
        rx_.insert(rx_.end(), s_.unsolicited.begin(), s_.unsolicited.end());
        s_.unsolicited.clear();
        return static_cast<int>(rx_.size());
    }
    int read(uint8_t* buf, int max) override {
        const int n = std::min(max, waiting());
        for (int i = 0; i < n; ++i) {
            buf[i] = rx_.front();
            rx_.pop_front();
        }
        return n;
    }
    void dropInput() override {
        rx_.clear();
        s_.unsolicited.clear();
    }

private:
    Script& s_;
    bool open_ = false;
    std::deque<uint8_t> rx_;
};

}  // namespace kavox::testsupport
