/*
 * Reads the configurator's mailbox as one snapshot, decides from both sides' codes what the tick
 * must do, picks a new icon's picture and writes the drag report. The code guards the texts: the
 * reader takes it before them, the writer stores it after them. Comparing the window's own last
 * code with the partner's tells a new command from one already carried out.
 */
#include "plan/planmailbox.h"

namespace kavox::plan {

using namespace kavox::areas;

EditCommand readEditCommand(const TOutObj& cfg) {
    EditCommand c;
    c.command = loadCode(cfg.Command);  // acquire: the texts written before the code are visible
    const uint16_t generation = textGeneration(cfg);
    c.planPath = readText(cfg.PlanPath);
    c.statusText = readText(cfg.StatusText);
    c.iconName = readText(cfg.IconName);
    c.iconPath = readText(cfg.IconPath);
    c.imageIndex = loadCode(cfg.ImageIndex);
    c.iconVisible = loadFlag(cfg.IconVisible) != 0;
    c.consistent = textsConsistent(cfg, generation);
    return c;
}

// With p 0 and c 7 the result is Execute; once 7 is echoed, or while p is 5, the same c gives
// RemoveChild. With p 5 and c 1 it is None.
EditAction editCommandStep(int32_t p, int32_t c) {
    const bool reportWaiting = p == kReportIconClick || p == kReportIconMoved;
    if (p == c || reportWaiting) {
        if (c == kCmdAcknowledge && reportWaiting) return EditAction::Acknowledge;
        if (c == kCmdDeleteChild) return EditAction::RemoveChild;
        return EditAction::None;
    }
    return EditAction::Execute;
}

PictureRef commandPictureOf(const EditCommand& cmd, const std::function<bool(const std::string&)>& exists) {
    PictureRef picture;
    if (!cmd.iconPath.empty() && exists(cmd.iconPath)) {
        picture.file = cmd.iconPath;
        return picture;
    }
    // A negative index is no list picture either.
    picture.index = (cmd.imageIndex >= 0 && cmd.imageIndex < kPictureCount) ? cmd.imageIndex : 0;
    return picture;
}

void reportIconMoved(TOutObj& plan, std::string_view iconNameText, int left, int top) {
    beginTextWrite(plan);
    writeText(plan.IconName, iconNameText);
    endTextWrite(plan);
    storeCode(plan.X, left);
    storeCode(plan.Y, top);
    storeCode(plan.Command, kReportIconMoved);
}

}  // namespace kavox::plan
