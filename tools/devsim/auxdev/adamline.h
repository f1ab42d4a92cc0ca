// ADAM-4068/4168 relay modules (eight relays each) on one line, speaking the ADAM-4000 ASCII
// commands. AA is the module address as two upper-case hex digits, CR is 0D:
//   "$" AA "6" CR      read the outputs: answer "!" HH "0000" CR, HH = relays on (bit i = relay i)
//   "#" AA "00" DD CR  set the outputs to DD (two hex digits): answer ">" CR
//   "#**"              synchronised sampling of all modules (no CR): no answer
// A module that is silent answers nothing and carries nothing out; an unknown address or a
// command outside these is not answered.
#pragma once

#include "tools/devsim/core/model.h"

#include <chrono>
#include <map>
#include <mutex>

namespace kavox::devsim::auxdev {

struct AdamModule {
    uint8_t relays = 0;  // bit i: relay i on
    bool silent = false;
};

struct AdamRequestSeen {
    std::chrono::steady_clock::time_point at;
    int module = -1;   // -1 for "#**"
    char kind = 0;     // '6' read, 'W' write, '*' synchronised sampling
    uint8_t mask = 0;  // the outputs of a write
};

class AdamLine : public LineModel {
public:
    static constexpr int kAnswerDelayMs = 3;

    void onBytes(std::span<const uint8_t> bytes, LineOutput& out) override;
    // "<addr 1-255> [relays <hex> | silent [on|off]]"; heard devices: the address in decimal, or
    // "all" for the synchronised sampling.
    std::optional<std::string> device(const std::vector<std::string_view>& words) override;
    std::vector<Heard> heard() const override;
    void clearHeard() override;

    void setModule(int addr, AdamModule m);
    AdamModule module(int addr) const;
    std::vector<AdamRequestSeen> requests() const;

private:
    void handle(std::span<const uint8_t> frame, LineOutput& out);

    mutable std::mutex mu_;
    std::map<int, AdamModule> modules_;
    FrameStream stream_;
    std::vector<AdamRequestSeen> requests_;
    std::vector<Heard> heard_;
};

}  // namespace kavox::devsim::auxdev
