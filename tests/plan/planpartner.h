// The plan window's partner for tests: creates (or opens) the three shared areas in the runtime
// folder of this process ($KAVOX_RUNTIME_DIR), writes the server-up flag, the plan path, state
// codes and mailbox commands as the server or the configurator would, and reads the plan
// window's reports. So tests need neither the server nor the configurator.
#pragma once

#include "common/areas/areas.h"
#include "common/sharedarea.h"

#include <chrono>
#include <functional>
#include <string>

namespace kavox::testsupport {

class PlanPartner {
public:
    // Opens the areas; throws std::runtime_error when one cannot be opened.
    PlanPartner();

    areas::TOprosImage& image() { return *image_; }
    areas::TOutObj& cfg() { return *cfg_; }
    const areas::TOutObj& plan() const { return *plan_; }

    // --- As the server ---
    void serverUp(const std::string& planPath = "");  // PlanPath, then Running 1
    void serverDown();                                // Running 0
    void setLineState(int line, int addressIndex, int element, int32_t code);
    void setBlockInput(int channel, int block, int input, int32_t code);
    void setBlockOutput(int channel, int block, int output, int32_t code);  // 0..5
    void setSectionState(int line, int section, int32_t code);
    void setResetFlag(bool set);

    // --- As the configurator ---
    void setMode(bool edit);
    void setReloadCounter(int32_t value);
    void setPlanPath(const std::string& path);  // Cfg PlanPath (edit mode)

    // A mailbox command: the texts under the write generation, then the code.
    struct Command {
        int32_t code = 0;
        std::string iconName;
        std::string statusText;
        std::string iconPath;
        int32_t imageIndex = -1;
        bool iconVisible = true;
    };
    void send(const Command& c);
    void setCode(int32_t code);
    // Rewrites IconName under the write generation, leaving the code as it is (a removal series).
    void setIconName(const std::string& name);

    // --- Reading the plan window's mailbox ---
    int32_t planCode() const;
    int32_t planReload() const;
    uint8_t planMode() const;
    std::string planIconName() const;
    int32_t planX() const;
    int32_t planY() const;

    // Waits until done() holds, asking every 5 ms; false after wait.
    static bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds wait = std::chrono::seconds(10));
    // Waits for the plan window's code to become code.
    bool waitPlanCode(int32_t code, std::chrono::milliseconds wait = std::chrono::seconds(10)) const;

private:
    SharedArea opros_, cfgArea_, planArea_;
    areas::TOprosImage* image_ = nullptr;
    areas::TOutObj* cfg_ = nullptr;
    areas::TOutObj* plan_ = nullptr;
};

}  // namespace kavox::testsupport
