/*
 * Reads the server's shared state image and runs the plan window's half of a two-mailbox
 * handshake. Each view-mode tick compares the window's own code with the server's: a difference
 * means a new command, which is taken and echoed, while a pending report of the window's own holds
 * commands back until the server acknowledges it. Texts are shared without a lock, so they are
 * used only if their write generation held still during the read.
 */
#include "common/areas/planareas.h"

namespace kavox::areas {
namespace {

bool inRange(int value, int count) {
    return value >= 0 && value < count;
}

}  // namespace

bool serverRunning(const TOprosImage& image) {
    return loadFlag(image.Running) != 0;
}

std::string planPath(const TOprosImage& image) {
    return readText(image.PlanPath);
}

bool resetFlagSet(const TOprosImage& image) {
    return loadFlag(image.ResetFlag) != 0;
}

int32_t lineState(const TOprosImage& image, int line, int addressIndex, int element) {
    if (!inRange(line, kKavoLines) || !inRange(addressIndex, kKavoAddresses) || !inRange(element, kKavoElements))
        return kStateNothingStored;
    return loadCode(image.LineStates[line][addressIndex][element]);
}

int32_t blockInput(const TOprosImage& image, int channel, int block, int input) {
    if (!inRange(channel, kBlockChannels) || !inRange(block, kBlocksPerChannel) || !inRange(input, kBlockInputs))
        return kStateNothingStored;
    return loadCode(image.BlockInputs[channel][block][input]);
}

int32_t blockOutput(const TOprosImage& image, int channel, int block, int output) {
    if (!inRange(channel, kBlockChannels) || !inRange(block, kBlocksPerChannel) || !inRange(output, 2 * kBlockOutputs))
        return kStateNothingStored;
    // The six outputs lie in two arrays of three, so output 4 reads index 1 of BlockOutputs2.
    return output < kBlockOutputs ? loadCode(image.BlockOutputs[channel][block][output])
                                  : loadCode(image.BlockOutputs2[channel][block][output - kBlockOutputs]);
}

int32_t sectionState(const TOprosImage& image, int line, int section) {
    if (!inRange(line, kKavoLines) || !inRange(section, kUnitSections)) return kStateNothingStored;
    return loadCode(image.SectionStates[line][section]);
}

PlanViewStep planViewTick(const TOprosImage& image, const TOutObj& cfg, TOutObj& plan) {
    PlanViewStep step;
    const uint8_t mode = loadFlag(cfg.Mode);
    storeFlag(plan.Mode, mode);
    // Edit mode is tested before Running, so a stopped server does not ask an editing window to
    // close.
    if (mode == 1) {
        step.editMode = true;
        return step;
    }
    if (!serverRunning(image)) {
        step.close = true;
        return step;
    }
    const int32_t own = loadCode(plan.Command);
    const int32_t server = loadCode(cfg.Command);  // acquire: the texts written before it are visible
    // A pending report has to stay in plan.Command until it is acknowledged; an echo stored over
    // it would wipe out the click before the server's timer reads it.
    const bool ownIsReport = own == kReportIconClick || own == kReportIconMoved;
    if (own != server && !ownIsReport) {
        const uint16_t generation = textGeneration(cfg);
        step.iconName = readText(cfg.IconName);
        step.statusText = readText(cfg.StatusText);
        const bool visible = loadFlag(cfg.IconVisible) == 1;
        if (!textsConsistent(cfg, generation)) {  // being written: taken at the next tick
            // The texts may mix old and new parts. plan.Command is left alone, so the codes still
            // differ and the next tick tries again.
            step.iconName.clear();
            step.statusText.clear();
            return step;
        }
        step.executed = true;
        step.command = server;
        step.selectIcon = server == kCmdSelectIcon && visible;
        // Code 0 is taken and echoed too: once the server clears an echoed 1, the next tick sees
        // own 1 against server 0 and stores 0.
        storeCode(plan.Command, server);
    } else if (server == kCmdAcknowledge && ownIsReport) {
        storeCode(plan.Command, kCmdAcknowledge);
    }
    return step;
}

void reportIconClick(TOutObj& plan, std::string_view iconNameText) {
    beginTextWrite(plan);
    writeText(plan.IconName, iconNameText);
    endTextWrite(plan);
    storeCode(plan.Command, kReportIconClick);
}

}  // namespace kavox::areas
