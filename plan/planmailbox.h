// The plan window's side of the edit-mode mailbox (the configurator is the partner): what a tick
// reads of CfgMappingObject, which step the codes call for, and the reports written into
// PlanMappingObject. The view mode's mailbox step and the click report are common/areas'.
//
// Codes: 1 and 2 add or update an icon, 3 removes it, 7 removes a descendant's icon, 8 moves an
// icon to 20, 20, 6 acknowledges a report; reports are 4 (clicked) and 5 (dragged). Each side
// echoes the other's code; while a report waits for its 6 no new command is carried out, except
// the removal 7.
#pragma once

#include "common/areas/areas.h"
#include "plan/plancontroller.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kavox::plan {

// What one edit-mode tick reads of the configurator's mailbox (texts as UTF-8).
struct EditCommand {
    int32_t command = 0;
    std::string planPath;
    std::string statusText;
    std::string iconName;
    std::string iconPath;
    int32_t imageIndex = 0;
    bool iconVisible = false;
    // False while the partner is writing the texts (its write generation is odd or moved during
    // the read): the texts may be torn and are not to be acted on at this tick.
    bool consistent = true;
};

EditCommand readEditCommand(const areas::TOutObj& cfg);

enum class EditAction {
    None,         // nothing to do
    Execute,      // a new command (1, 2, 3, 8 or any other code): carry it out and echo it
    Acknowledge,  // the partner acknowledged the waiting report: echo 6
    RemoveChild,  // code 7 under way: remove the icon IconName (at every tick while it stays 7)
};

// p: the plan window's own code, c: the partner's.
EditAction editCommandStep(int32_t p, int32_t c);

// The picture of an icon that command 1 or 2 adds or updates: the file IconPath when it exists,
// else list picture ImageIndex when it is in the list, else picture 0.
PictureRef commandPictureOf(const EditCommand& cmd, const std::function<bool(const std::string&)>& exists);

// The operator released a dragged icon in edit mode: IconName, X and Y first, then Command 5.
void reportIconMoved(areas::TOutObj& plan, std::string_view iconNameText, int left, int top);

}  // namespace kavox::plan
