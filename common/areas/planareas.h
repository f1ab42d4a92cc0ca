// The plan window's side of the shared-memory areas: reading the state image and the server's
// mailbox, the view-mode mailbox step of each 100-ms tick, and the click report. Everything read
// here was written by another program, so every index is range-checked and every text bounded.
#pragma once

#include "common/areas/areas.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kavox::areas {

// --- State image (OprosMappingObject) --------------------------------------------------------

bool serverRunning(const TOprosImage& image);
std::string planPath(const TOprosImage& image);  // UTF-8
bool resetFlagSet(const TOprosImage& image);

// State codes; an index outside the image's dimensions reads as 0 (nothing stored).
int32_t lineState(const TOprosImage& image, int line, int addressIndex, int element);
int32_t blockInput(const TOprosImage& image, int channel, int block, int input);
// output 0..2 are outputs 1..3, 3..5 are outputs 4..6.
int32_t blockOutput(const TOprosImage& image, int channel, int block, int output);
int32_t sectionState(const TOprosImage& image, int line, int section);

// --- Mailboxes -------------------------------------------------------------------------------

// What the plan window is to do after one view-mode mailbox step.
struct PlanViewStep {
    bool editMode = false;    // the partner holds edit mode: the view-mode step did nothing more
    bool close = false;       // the server is not running: the plan window closes
    bool executed = false;    // a server command was taken and echoed
    int32_t command = 0;      // with executed: the server's code that was taken
    bool selectIcon = false;  // with executed: code 1 for a visible icon: select iconName (when it exists)
    std::string iconName;     // with executed: IconName of the server's mailbox (UTF-8)
    std::string statusText;   // with executed: text for the status bar (UTF-8)
};

// One mailbox step of the plan window's 100-ms tick. cfg is the read view of CfgMappingObject,
// plan the write view of PlanMappingObject.
//  - Copies Mode of cfg into plan; with Mode 1 (edit mode) stops there.
//  - View mode: with Running 0 in the image asks to close. Otherwise, when its own code differs
//    from the server's and is neither 4 nor 5, takes the server's command (1 selects IconName when
//    IconVisible is 1), shows StatusText and echoes the server's code; when the server's code is 6 and its own is 4 or 5, echoes 6. A command whose texts are
//    being written (write generation) is taken at a later tick.
PlanViewStep planViewTick(const TOprosImage& image, const TOutObj& cfg, TOutObj& plan);

// The operator pressed the left mouse button on an icon: IconName first, then Command 4.
void reportIconClick(TOutObj& plan, std::string_view iconNameText);

}  // namespace kavox::areas
