// The block lines' journal in their tests: every recorded event kept in order, the XML-only
// repeats apart.
#pragma once

#include "server/poll/pollhost.h"

#include <vector>

namespace kavox::blocktest {

struct Events : kavox::poll::PollEvents {
    using EventArgs = kavox::journal::EventArgs;
    std::vector<EventArgs> rows, xmlOnly;
    void AddEvent(const EventArgs& a) override { rows.push_back(a); }
    void AddEventPush(const EventArgs& a) override { rows.push_back(a); }
    void QueueEventXml(const EventArgs& a) override { xmlOnly.push_back(a); }
    std::vector<int> codes() const {
        std::vector<int> out;
        for (const auto& a : rows)
            out.push_back(a.code);
        return out;
    }
    // The events with code (and, when num3 is not 0, that Num3).
    int count(int code, int num3 = 0) const {
        int n = 0;
        for (const auto& a : rows)
            n += a.code == code && (num3 == 0 || a.num3 == num3);
        return n;
    }
};

}  // namespace kavox::blocktest
