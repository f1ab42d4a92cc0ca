// Contract between the server and the plan window over the real area files: the server's code
// fills each area in this process, a separate plan-window process maps the same files and
// decodes them with the plan window's reader code, and the two run a click through the mailboxes.
#include "common/areas/areas.h"
#include "common/areas/planareas.h"
#include "common/areas/serverareas.h"

#include "tests/support/childprocess.h"
#include "common/sharedarea.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

using namespace kavox;
using namespace kavox::areas;

namespace {

constexpr int kStepWaitMs = 10000;  // one side waiting for the other's next step

bool sendStep(int fd, char step) {
    return ::write(fd, &step, 1) == 1;
}

// Waits for the other side's step byte; false on time-out, end of pipe or a wrong step.
bool awaitStep(int fd, char step) {
    pollfd p{fd, POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, kStepWaitMs);
    } while (rc < 0 && errno == EINTR);
    char got = 0;
    return rc == 1 && ::read(fd, &got, 1) == 1 && got == step;
}

// The plan window's side, in a forked process. Exits 0 when every check held, else prints the
// failed check and exits 1.
#define PLAN_CHECK(cond)                                                                         \
    do {                                                                                         \
        if (!(cond)) {                                                                           \
            std::fprintf(stderr, "plan window: check failed at line %d: %s\n", __LINE__, #cond); \
            ::_exit(1);                                                                          \
        }                                                                                        \
    } while (0)

[[noreturn]] void runPlanWindow(int fromServer, int toServer) {
    ::alarm(30);  // never outlive a broken test
    PLAN_CHECK(awaitStep(fromServer, 'A'));
    SharedArea opros, cfgArea, planArea;
    PLAN_CHECK(opros.open(kOprosAreaName, kOprosAreaBytes));
    PLAN_CHECK(cfgArea.open(kCfgAreaName, kMailboxAreaBytes));
    PLAN_CHECK(planArea.open(kPlanAreaName, kMailboxAreaBytes));
    PLAN_CHECK(!opros.zeroFilled() && !cfgArea.zeroFilled() && !planArea.zeroFilled());
    const auto& image = *static_cast<const TOprosImage*>(opros.data());
    const auto& cfg = *static_cast<const TOutObj*>(cfgArea.data());
    auto& plan = *static_cast<TOutObj*>(planArea.data());

    // The state image as the server wrote it.
    PLAN_CHECK(serverRunning(image));
    PLAN_CHECK(planPath(image) == "/srv/планы/этаж 1.png");
    PLAN_CHECK(!resetFlagSet(image));
    PLAN_CHECK(lineState(image, 0, 0, 0) == 12);
    PLAN_CHECK(lineState(image, 255, 100, 11) == kStateNotUnderControl);
    PLAN_CHECK(lineState(image, 7, 4, 2) == 0);
    PLAN_CHECK(blockInput(image, 3, 127, 8) == 20);
    PLAN_CHECK(blockOutput(image, 1, 5, 2) == 21);
    PLAN_CHECK(blockOutput(image, 1, 5, 4) == 22);
    PLAN_CHECK(sectionState(image, 200, 3) == 23);

    // The tree click the server wrote before this window started.
    PlanViewStep step = planViewTick(image, cfg, plan);
    PLAN_CHECK(step.executed && step.selectIcon);
    PLAN_CHECK(step.iconName == "img_1_3_1_0");
    PLAN_CHECK(step.statusText == "Линия 3 (Линия)");
    PLAN_CHECK(plan.Command == kCmdSelectIcon);
    PLAN_CHECK(sendStep(toServer, 'B'));

    PLAN_CHECK(awaitStep(fromServer, 'C'));  // the server has cleared the echoed code
    step = planViewTick(image, cfg, plan);
    PLAN_CHECK(step.executed && !step.selectIcon && plan.Command == kCmdNone);
    reportIconClick(plan, "img_44_1_5_2");
    PLAN_CHECK(sendStep(toServer, 'D'));

    PLAN_CHECK(awaitStep(fromServer, 'E'));  // the server answered the click
    step = planViewTick(image, cfg, plan);
    PLAN_CHECK(!step.executed && plan.Command == kCmdAcknowledge);
    PLAN_CHECK(sendStep(toServer, 'F'));

    PLAN_CHECK(awaitStep(fromServer, 'G'));  // echo cleared, alarm reset done
    step = planViewTick(image, cfg, plan);
    PLAN_CHECK(step.executed && plan.Command == kCmdNone);
    PLAN_CHECK(step.statusText == "Выход 5 (Выход)");
    PLAN_CHECK(resetFlagSet(image));
    PLAN_CHECK(lineState(image, 0, 0, 0) == 0 && blockOutput(image, 1, 5, 4) == 0);
    PLAN_CHECK(sendStep(toServer, 'H'));

    // The server stops: this window notices within a few ticks and closes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!planViewTick(image, cfg, plan).close) {
        PLAN_CHECK(std::chrono::steady_clock::now() < deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::_exit(0);
}

class FakeMainWindow : public MailboxHost {
public:
    explicit FakeMainWindow(TOutObj& cfg) : cfg_(cfg) {}
    void resetDiagnostics() override {}
    void selectObject(const IconAddress& a) override {
        selected = a;
        if (a == IconAddress{43, 1, 5, 5})
            writeTreeClick(cfg_, iconName(a.type, a.num1, a.num2, a.num3), true,
                           objectStatusText("Выход 5", "Выход", 43));
    }
    IconAddress selected;

private:
    TOutObj& cfg_;
};

class AreaFiles : public ::testing::Test {
protected:
    void TearDown() override {
        if (child_ > 0) kavox::testsupport::killAndReap(child_);
    }
    // Waits for the child to end by itself; kills it after the time-out.
    int waitChild() {
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (::waitpid(child_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(child_, SIGKILL);
                ::waitpid(child_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        child_ = -1;
        return status;
    }

    kavox::testsupport::RuntimeFolder runtimeFolder_{"kavox-areafiles"};
    const std::string runtimeDir_ = runtimeFolder_.path;
    pid_t child_ = -1;
};

TEST_F(AreaFiles, PlanWindowProcessDecodesWhatTheServerWroteAndAnswersAClick) {
    int toPlan[2], toServer[2];
    ASSERT_EQ(::pipe(toPlan), 0);
    ASSERT_EQ(::pipe(toServer), 0);
    // Forked before the server maps anything, so the plan window holds only its own mappings.
    child_ = ::fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
        ::close(toPlan[1]);
        ::close(toServer[0]);
        runPlanWindow(toPlan[0], toServer[1]);
    }
    ::close(toPlan[0]);
    ::close(toServer[1]);
    const int fromPlan = toServer[0], toPlanFd = toPlan[1];

    ServerAreaMaps maps;
    std::string error;
    ASSERT_EQ(openServerAreas(maps, "/srv/планы/этаж 1.png", &error), AreaOpenResult::Opened) << error;
    EXPECT_EQ(maps.OprosMapHandle.size(), 1276420u);
    EXPECT_EQ(maps.CfgMapHandle.size(), 2028u);
    EXPECT_EQ(maps.PlanMapHandle.size(), 2028u);
    EXPECT_EQ(std::filesystem::file_size(runtimeDir_ + "/OprosMappingObject"), 1276420u);
    TOprosImage& image = *maps.OprosMap;
    TOutObj& cfg = *maps.CfgMap;
    const TOutObj& plan = *maps.PlanMap;
    ASSERT_TRUE(storeLineState(image, 0, 0, 0, 12));
    ASSERT_TRUE(storeLineState(image, 255, 100, 11, kStateNotUnderControl));
    ASSERT_TRUE(storeBlockInput(image, 3, 127, 8, 20));
    ASSERT_TRUE(storeBlockOutput(image, 1, 5, 2, 21));
    ASSERT_TRUE(storeBlockOutput(image, 1, 5, 4, 22));
    ASSERT_TRUE(storeSectionState(image, 200, 3, 23));
    writeTreeClick(cfg, iconName(1, 3, 1, 0), true, objectStatusText("Линия 3", "Линия", 1));
    FakeMainWindow window(cfg);

    ASSERT_TRUE(sendStep(toPlanFd, 'A'));
    ASSERT_TRUE(awaitStep(fromPlan, 'B')) << "plan window failed to decode the areas";
    EXPECT_EQ(plan.Command, kCmdSelectIcon);
    EXPECT_EQ(cfgTimerTick(cfg, plan, window), MailboxTick::EchoCleared);

    ASSERT_TRUE(sendStep(toPlanFd, 'C'));
    ASSERT_TRUE(awaitStep(fromPlan, 'D'));
    EXPECT_EQ(cfgTimerTick(cfg, plan, window), MailboxTick::ClickAnswered);
    EXPECT_EQ(window.selected, (IconAddress{43, 1, 5, 5}));
    EXPECT_EQ(cfg.Command, kCmdAcknowledge);

    ASSERT_TRUE(sendStep(toPlanFd, 'E'));
    ASSERT_TRUE(awaitStep(fromPlan, 'F'));
    EXPECT_EQ(cfgTimerTick(cfg, plan, window), MailboxTick::EchoCleared);
    clearStates(image);

    ASSERT_TRUE(sendStep(toPlanFd, 'G'));
    ASSERT_TRUE(awaitStep(fromPlan, 'H'));
    closeServerAreas(maps);
    EXPECT_EQ(maps.OprosMap, nullptr);

    const int status = waitChild();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "plan window process failed (its stderr says where)";
    ::close(fromPlan);
    ::close(toPlanFd);
}

TEST_F(AreaFiles, AnAreaThatCannotBeOpenedStopsTheCreationAtThatStep) {
    // A folder in the place of the second area's file.
    std::filesystem::create_directory(runtimeDir_ + "/CfgMappingObject");
    ServerAreaMaps maps;
    std::string error;
    EXPECT_EQ(openServerAreas(maps, "plan.png", &error), AreaOpenResult::CfgFailed);
    EXPECT_FALSE(error.empty());
    ASSERT_NE(maps.OprosMap, nullptr);
    EXPECT_FALSE(serverRunning(*maps.OprosMap)) << "the server-up flag is set only after both write areas";
    closeServerAreas(maps);

    std::filesystem::remove(runtimeDir_ + "/CfgMappingObject");
    std::filesystem::create_directory(runtimeDir_ + "/PlanMappingObject");
    EXPECT_EQ(openServerAreas(maps, "plan.png", &error), AreaOpenResult::PlanFailed);
    closeServerAreas(maps);

    // A runtime folder that cannot exist (below a regular file): the first area fails.
    FILE* f = std::fopen((runtimeDir_ + "/plainfile").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    ::setenv("KAVOX_RUNTIME_DIR", (runtimeDir_ + "/plainfile/run").c_str(), 1);
    ServerAreaMaps broken;
    EXPECT_EQ(openServerAreas(broken, "plan.png", &error), AreaOpenResult::OprosFailed);
    EXPECT_EQ(broken.OprosMap, nullptr);
}

}  // namespace
