// The server's side of the shared-memory areas: the server-up flag and plan path, the state codes
// of the image, the alarm reset's clearing of the image, the object tree's command to the plan
// window, and the mailbox timer's answer to the plan window's clicks. Plain functions over mapped
// records; the areas themselves are mapped by the caller.
#pragma once

#include "common/areas/areas.h"
#include "common/sharedarea.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kavox::areas {

// --- The three areas ------------------------------------------------------------------------

// The server's mapped areas, named as the main window's members.
struct ServerAreaMaps {
    SharedArea OprosMapHandle;
    TOprosImage* OprosMap = nullptr;  // state image, written by the server
    SharedArea CfgMapHandle;
    TOutObj* CfgMap = nullptr;  // mailbox towards the plan window, written by the server
    SharedArea PlanMapHandle;
    const TOutObj* PlanMap = nullptr;  // mailbox from the plan window, only read by the server
};

enum class AreaOpenResult {
    Opened,
    OprosFailed,  // start-up ends with MsgStr6 and makes the journal table inactive
    CfgFailed,    // start-up ends with MsgStr6
    PlanFailed    // start-up ends with MsgStr6
};

// Start-up, in this order: opens OprosMappingObject, opens CfgMappingObject, writes the plan path
// and sets Running to 1, opens PlanMappingObject. Stops at the first area that cannot be opened
// (error filled when given); the areas opened before it stay open for the caller to close.
AreaOpenResult openServerAreas(ServerAreaMaps& maps, std::string_view planPathUtf8, std::string* error = nullptr);

// Shut-down: sets Running to 0 (when the image is open), then unmaps all three areas.
void closeServerAreas(ServerAreaMaps& maps);

// --- State image (OprosMappingObject) --------------------------------------------------------

// Start-up: copies the plan path (at most 499 bytes) and then sets Running to 1.
void setServerUp(TOprosImage& image, std::string_view planPathUtf8);
// Shut-down: sets Running to 0, so a plan window still running closes itself.
void setServerDown(TOprosImage& image);

// State code stores, one 32-bit store each. An index outside the image's dimensions stores
// nothing and returns false.
bool storeLineState(TOprosImage& image, int line, int addressIndex, int element, int32_t code);
bool storeBlockInput(TOprosImage& image, int channel, int block, int input, int32_t code);
// output 0..2 are outputs 1..3 (BlockOutputs), 3..5 are outputs 4..6 (BlockOutputs2).
bool storeBlockOutput(TOprosImage& image, int channel, int block, int output, int32_t code);
bool storeSectionState(TOprosImage& image, int line, int section, int32_t code);

void setResetFlag(TOprosImage& image, bool set);

// Alarm reset: every state code of the image becomes 0, then ResetFlag becomes 1.
void clearStates(TOprosImage& image);

// --- Mailbox towards the plan window (CfgMappingObject) --------------------------------------

// The plan window's status text for an object: its name, followed by " (", the title and ")"
// for objects of type 1 and above.
std::string objectStatusText(std::string_view name, std::string_view title, int type);

// The object tree click's write: IconName, IconVisible and StatusText first, then Command 1.
void writeTreeClick(TOutObj& cfg, std::string_view iconNameText, bool iconVisible, std::string_view statusText);

// What the mailbox timer needs of the main window.
class MailboxHost {
public:
    virtual ~MailboxHost() = default;
    // Resets both diagnostics snapshots (Address 0, Line 1, Reset) so that the next selection's
    // diagnostics view is drawn in full.
    virtual void resetDiagnostics() = 0;
    // Finds the first tree node (tree order) whose object has this type and address; when there
    // is one, focuses the window and the tree, selects the node and runs the tree click (which
    // calls writeTreeClick). Called only for types above 0.
    virtual void selectObject(const IconAddress& object) = 0;
};

// What one tick of the mailbox timer did.
enum class MailboxTick {
    Idle,          // nothing to do (a report other than a click, or no report)
    EchoCleared,   // the plan window echoed the server's code: the server's code is now 0
    ClickAnswered  // a click was answered: selection tried, the server's code is now 6
};

// One tick of the server's mailbox timer (every 100 ms). cfg is the server's write view of
// CfgMappingObject, plan the read view of PlanMappingObject.
//  1. Both codes equal: the plan window has echoed; set the server's code to 0.
//  2. Plan code 4 (click): read IconName (type 44 read as 43 with Num3 + 3), reset the
//     diagnostics snapshots, select the object when its type is above 0, then set the server's
//     code to 6 whether or not an object was found. A name being written (write generation) is
//     read at a later tick.
//  3. Any other report code is left alone.
MailboxTick cfgTimerTick(TOutObj& cfg, const TOutObj& plan, MailboxHost& host);

}  // namespace kavox::areas
