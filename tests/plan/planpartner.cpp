/*
 * Plays the other side of the plan window for a test: it writes server states and configurator
 * commands into two named areas and reads the window's answers from a third. All access goes
 * through the same store, load and text helpers as the areas' other users. A test sends a command,
 * then polls with waitPlanCode until the window echoes it.
 */
#include "tests/plan/planpartner.h"

#include "common/areas/serverareas.h"

#include <stdexcept>
#include <thread>

namespace kavox::testsupport {

using namespace kavox::areas;

PlanPartner::PlanPartner() {
    std::string error;
    // Opening stops at the first failure, so error describes that area. The areas already opened
    // are released by their members' destructors when the constructor throws.
    if (!opros_.open(kOprosAreaName, kOprosAreaBytes, &error) ||
        !cfgArea_.open(kCfgAreaName, kMailboxAreaBytes, &error) ||
        !planArea_.open(kPlanAreaName, kMailboxAreaBytes, &error))
        throw std::runtime_error("plan partner: " + error);
    // Typed views of the areas' memory, valid while the area members live. Nothing is initialised,
    // so values already there remain.
    image_ = static_cast<TOprosImage*>(opros_.data());
    cfg_ = static_cast<TOutObj*>(cfgArea_.data());
    plan_ = static_cast<TOutObj*>(planArea_.data());
}

void PlanPartner::serverUp(const std::string& planPath) {
    setServerUp(*image_, planPath);
}
void PlanPartner::serverDown() {
    setServerDown(*image_);
}
void PlanPartner::setLineState(int line, int addressIndex, int element, int32_t code) {
    // Indices are passed on unchanged and count from 0, unlike most numbers in icon names.
    storeLineState(*image_, line, addressIndex, element, code);
}
void PlanPartner::setBlockInput(int channel, int block, int input, int32_t code) {
    storeBlockInput(*image_, channel, block, input, code);
}
void PlanPartner::setBlockOutput(int channel, int block, int output, int32_t code) {
    storeBlockOutput(*image_, channel, block, output, code);
}
void PlanPartner::setSectionState(int line, int section, int32_t code) {
    storeSectionState(*image_, line, section, code);
}
void PlanPartner::setResetFlag(bool set) {
    // The qualifier is needed because the member of the same name hides the free function.
    areas::setResetFlag(*image_, set);
}

void PlanPartner::setMode(bool edit) {
    storeFlag(cfg_->Mode, edit ? 1 : 0);
}
void PlanPartner::setReloadCounter(int32_t value) {
    storeCode(cfg_->ReloadCounter, value);
}
void PlanPartner::setPlanPath(const std::string& path) {
    beginTextWrite(*cfg_);
    writeText(cfg_->PlanPath, path);
    endTextWrite(*cfg_);
}

void PlanPartner::send(const Command& c) {
    beginTextWrite(*cfg_);
    writeText(cfg_->IconName, c.iconName);
    writeText(cfg_->StatusText, c.statusText);
    writeText(cfg_->IconPath, c.iconPath);
    storeCode(cfg_->ImageIndex, c.imageIndex);
    storeFlag(cfg_->IconVisible, c.iconVisible ? 1 : 0);
    endTextWrite(*cfg_);
    // Stored last, after the text write is closed, so the window never sees a new code with old
    // texts.
    storeCode(cfg_->Command, c.code);
}
void PlanPartner::setCode(int32_t code) {
    // Changes the code alone, as the handshake's 6 and 0 need; the texts of the last command stay.
    storeCode(cfg_->Command, code);
}
void PlanPartner::setIconName(const std::string& name) {
    // Replaces the name under a standing code, which is how a removal series with 7 goes on.
    beginTextWrite(*cfg_);
    writeText(cfg_->IconName, name);
    endTextWrite(*cfg_);
}

int32_t PlanPartner::planCode() const {
    return loadCode(plan_->Command);
}
int32_t PlanPartner::planReload() const {
    return loadCode(plan_->ReloadCounter);
}
uint8_t PlanPartner::planMode() const {
    return loadFlag(plan_->Mode);
}
std::string PlanPartner::planIconName() const {
    return readText(plan_->IconName);
}
int32_t PlanPartner::planX() const {
    return loadCode(plan_->X);
}
int32_t PlanPartner::planY() const {
    return loadCode(plan_->Y);
}

bool PlanPartner::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // zero wait.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool PlanPartner::waitPlanCode(int32_t code, std::chrono::milliseconds wait) const {
    // Looks at the current code about every 5 ms; one that comes and goes between two looks is
    // missed.
    return waitUntil([&] { return planCode() == code; }, wait);
}

}  // namespace kavox::testsupport
