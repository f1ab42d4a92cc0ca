/*
 * Maps the three shared areas, publishes state codes into the image and runs the server's half of
 * the mailbox handshake. A tree click leaves texts and then a command in the server's mailbox; the
 * timer tick clears that command once the plan window's code equals it, and answers a reported
 * click by trying to select the object and storing the acknowledge code. The mapped pointers hold
 * from a successful openServerAreas until closeServerAreas, which resets them.
 */
#include "common/areas/serverareas.h"

namespace kavox::areas {
namespace {

bool inRange(int value, int count) {
    return value >= 0 && value < count;
}

// Treats a multi-dimensional array as one flat run of count codes. Each store is atomic, so a
// concurrent reader gets the old code or 0, but the relaxed order means it may see some codes
// cleared before others.
void clearCodes(int32_t* codes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        std::atomic_ref<int32_t>(codes[i]).store(0, std::memory_order_relaxed);
}

}  // namespace

AreaOpenResult openServerAreas(ServerAreaMaps& maps, std::string_view planPathUtf8, std::string* error) {
    if (!maps.OprosMapHandle.open(kOprosAreaName, kOprosAreaBytes, error)) return AreaOpenResult::OprosFailed;
    maps.OprosMap = static_cast<TOprosImage*>(maps.OprosMapHandle.data());
    if (!maps.CfgMapHandle.open(kCfgAreaName, kMailboxAreaBytes, error)) return AreaOpenResult::CfgFailed;
    maps.CfgMap = static_cast<TOutObj*>(maps.CfgMapHandle.data());
    // Needs the image but not the plan mailbox, so Running is already 1 when PlanFailed is
    // returned; closeServerAreas then has to set it back to 0.
    setServerUp(*maps.OprosMap, planPathUtf8);
    if (!maps.PlanMapHandle.open(kPlanAreaName, kMailboxAreaBytes, error)) return AreaOpenResult::PlanFailed;
    maps.PlanMap = static_cast<const TOutObj*>(maps.PlanMapHandle.data());
    return AreaOpenResult::Opened;
}

void closeServerAreas(ServerAreaMaps& maps) {
    // The flag lives inside the mapping, so it must be written before the area is unmapped. The
    // null test covers a start-up that failed at the first area.
    if (maps.OprosMap) setServerDown(*maps.OprosMap);
    maps.OprosMap = nullptr;
    maps.CfgMap = nullptr;
    maps.PlanMap = nullptr;
    maps.OprosMapHandle.close();
    maps.CfgMapHandle.close();
    maps.PlanMapHandle.close();
}

void setServerUp(TOprosImage& image, std::string_view planPathUtf8) {
    // The path goes in before the flag, so a plan window that finds Running at 1 also finds the
    // path.
    writeText(image.PlanPath, planPathUtf8);
    storeFlag(image.Running, 1);
}

void setServerDown(TOprosImage& image) {
    storeFlag(image.Running, 0);
}

bool storeLineState(TOprosImage& image, int line, int addressIndex, int element, int32_t code) {
    if (!inRange(line, kKavoLines) || !inRange(addressIndex, kKavoAddresses) || !inRange(element, kKavoElements))
        return false;
    storeCode(image.LineStates[line][addressIndex][element], code);
    return true;
}

bool storeBlockInput(TOprosImage& image, int channel, int block, int input, int32_t code) {
    if (!inRange(channel, kBlockChannels) || !inRange(block, kBlocksPerChannel) || !inRange(input, kBlockInputs))
        return false;
    storeCode(image.BlockInputs[channel][block][input], code);
    return true;
}

bool storeBlockOutput(TOprosImage& image, int channel, int block, int output, int32_t code) {
    if (!inRange(channel, kBlockChannels) || !inRange(block, kBlocksPerChannel) || !inRange(output, 2 * kBlockOutputs))
        return false;
    // Uses the same split that blockOutput reads back: output 2 is the last entry of BlockOutputs,
    // output 3 the first of BlockOutputs2.
    if (output < kBlockOutputs)
        storeCode(image.BlockOutputs[channel][block][output], code);
    else
        storeCode(image.BlockOutputs2[channel][block][output - kBlockOutputs], code);
    return true;
}

bool storeSectionState(TOprosImage& image, int line, int section, int32_t code) {
    if (!inRange(line, kKavoLines) || !inRange(section, kUnitSections)) return false;
    storeCode(image.SectionStates[line][section], code);
    return true;
}

void setResetFlag(TOprosImage& image, bool set) {
    storeFlag(image.ResetFlag, set ? 1 : 0);
}

void clearStates(TOprosImage& image) {
    clearCodes(&image.LineStates[0][0][0], kKavoLines * kKavoAddresses * kKavoElements);
    clearCodes(&image.BlockInputs[0][0][0], kBlockChannels * kBlocksPerChannel * kBlockInputs);
    clearCodes(&image.BlockOutputs[0][0][0], kBlockChannels * kBlocksPerChannel * kBlockOutputs);
    clearCodes(&image.BlockOutputs2[0][0][0], kBlockChannels * kBlocksPerChannel * kBlockOutputs);
    clearCodes(&image.SectionStates[0][0], kKavoLines * kUnitSections);
    // Release store: a reader that sees the flag also sees the cleared codes.
    storeFlag(image.ResetFlag, 1);
}

std::string objectStatusText(std::string_view name, std::string_view title, int type) {
    std::string text(name);
    // Name "Pump" and title "Hall 2" give "Pump (Hall 2)" for type 1 and plain "Pump" for type 0.
    if (type >= 1) {
        text += " (";
        text += title;
        text += ")";
    }
    return text;
}

void writeTreeClick(TOutObj& cfg, std::string_view iconNameText, bool iconVisible, std::string_view statusText) {
    beginTextWrite(cfg);
    writeText(cfg.IconName, iconNameText);
    storeFlag(cfg.IconVisible, iconVisible ? 1 : 0);
    writeText(cfg.StatusText, statusText);
    endTextWrite(cfg);
    // The command comes after the closed text write, because the plan window acts on the code and
    // then reads the texts that belong to it.
    storeCode(cfg.Command, kCmdSelectIcon);
}

MailboxTick cfgTimerTick(TOutObj& cfg, const TOutObj& plan, MailboxHost& host) {
    const int32_t planCode = loadCode(plan.Command);
    // This also holds when both codes are 0, so a tick with no traffic returns EchoCleared, not
    // Idle.
    if (planCode == loadCode(cfg.Command)) {
        storeCode(cfg.Command, kCmdNone);
        return MailboxTick::EchoCleared;
    }
    if (planCode != kReportIconClick) return MailboxTick::Idle;

    const uint16_t generation = textGeneration(plan);
    const std::string name = readText(plan.IconName);
    if (!textsConsistent(plan, generation)) return MailboxTick::Idle;  // being written: next tick
    const IconAddress object = clickedObject(name);
    host.resetDiagnostics();
    if (object.type > 0) host.selectObject(object);
    // A successful selectObject runs writeTreeClick, which stores code 1; this later store turns
    // it into 6, the code that releases the plan window's pending 4. It is stored for unknown
    // objects too, or the same click would be handled again at every tick.
    storeCode(cfg.Command, kCmdAcknowledge);
    return MailboxTick::ClickAnswered;
}

}  // namespace kavox::areas
