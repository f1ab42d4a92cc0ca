// The ADAM-4068/4168 relay modules (eight relays each, ADAM-4000 ASCII protocol), polled one module
// per tick of their timer over one port:
//   read of the relays:  "$" AA "6" CR           answer "!" h1 h2 ... CR (8 bytes; h1 h2 = relay bits)
//   write of the relays: "#" AA "00" DD CR        DD = the relays to be on as two hex digits
//   synchronised sampling of all modules: "#**" (no CR), after the last module of the list
// A tick reads the answer to the request of the previous tick, then asks the next module. A relay
// state is taken when two answers in a row agree; seven polls in a row without an answer mark the
// module's relays lost (10). Relay wishes (switch on by the alarm reactions, switch off when a
// relay's off-delay has run out) are written at the module's turn. Each tick ends with the tree
// pictures and journal events of the relay objects.
//
// Main thread only; no lock.
#pragma once

#include "server/config/loadconfig.h"
#include "server/config/objecttree.h"
#include "server/poll/pollhost.h"
#include "server/serial/cserial.h"
#include "server/tables/auxsys.h"

#include <string>

namespace kavox::aux {

// Tree pictures of a relay object.
namespace relaypicture {
inline constexpr int kNoLink = 8;
inline constexpr int kOff = 24;
inline constexpr int kOn = 23;
inline constexpr int kOther = 6;
}  // namespace relaypicture

inline constexpr int kAdamSilentPollsLimit = 5;  // more silent polls than this (the 7th) lose the module

struct AdamEnv {
    kavox::tables::TAdam4068Sys& sys;
    kavox::serial::CSerial& port;
    const int& portNum;   // AdamPortNum; 0: no relay port
    const int& objCount;  // AdamObjCount: relay objects configured
    kavox::config::ObjectTreeModel& tree;
    kavox::poll::PollEvents& events;
    kavox::poll::PollConsole& console;
    const std::string& operatorFn;
    const std::string& operatorN1;
    const std::string& operatorN2;
};

class AdamPoll {
public:
    explicit AdamPoll(AdamEnv env) : env_(env) {}

    int AdamPollIndex = 0;  // position in ModuleList of the module asked at the last tick

    void Adam4068TimerTimer();
    // Pictures of every relay object by its accepted state; an event for each change after the
    // first state was stored.
    void UpdateAdamRelayStates();

private:
    void readAnswer(int module);
    AdamEnv env_;
};

}  // namespace kavox::aux
