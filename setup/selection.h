// What the configurator shows and tells the plan window about an object: the one-line
// description under the tree, the plan icon's name, the mailbox reports (select 1, add 2,
// remove 3, remove a descendant 7) and the 100-ms step that answers the plan window's clicks
// and drags.
#pragma once

#include "common/areas/areas.h"
#include "setup/setuptree.h"
#include "setup/typecatalog.h"

#include <functional>
#include <string>

namespace kavox::setup {

struct ObjectDescription {
    std::string text;          // the description line
    bool integration = false;  // the integration group (description, latitude, longitude) is shown
};

// The description line of a record. tabloPort: the display board's COM port.
ObjectDescription DescribeObject(const ini::ObjectRecord& r, int edition, const PanelTexts& t, int tabloPort);

// The plan icon name of a record; ulmenM: the Ulmen version list shows Ulmen-M.
std::string SetupIconName(const ini::ObjectRecord& r, bool ulmenM);
// The object a reported icon name stands for (the inverse of SetupIconName).
areas::IconAddress ReportedObject(std::string_view iconNameText, bool ulmenM);

// The selection report (command 1). For types 28 and 31 the record's IconVisible is cleared
// first. Type 200 reports nothing. Returns the description.
ObjectDescription ReportSelection(areas::TOutObj* cfg, SetupObject& obj, int edition, const PanelTexts& t,
                                  int tabloPort, bool ulmenM);
// The icon report of an addition (2), a removal (3) or the removal of a descendant (7): the texts
// under the write generation, then the code.
void WriteIconReport(areas::TOutObj& cfg, int command, const SetupObject& obj, bool ulmenM);

// One tick of the mailbox timer. p = plan's code, c = own code: p == c frees the slot (0); a
// report 4 or 5 calls select with the object it names (code > 0), then writes 6. A report whose
// texts are being written waits for the next tick.
using ReportHandler = std::function<void(const areas::IconAddress& object, bool moved, int x, int y)>;
void CfgTimerStep(areas::TOutObj& cfg, const areas::TOutObj& plan, bool ulmenM, const ReportHandler& select);

}  // namespace kavox::setup
