// Can the plan window read a half-written icon name? One process rewrites IconName of the
// configurator's mailbox as fast as it can, alternating two names, under an unchanged code (as in
// a series of removals with code 7); this process reads the mailbox as the plan window's tick does
// and counts names that are neither of the two.
//  - Written without the write generation, half-written names are read (img_3_1_1_1 while
//    img_3_1_1_5 replaces img_3_1_1_15): the plan window could remove the wrong icon.
//  - Written under the write generation, a read that the generation calls consistent never holds
//    a half-written name.
#include "common/areas/areas.h"
#include "common/sharedarea.h"
#include "plan/planmailbox.h"
#include "tests/support/childprocess.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace kavox;
using namespace kavox::areas;

namespace {

constexpr const char* kShort = "img_3_1_1_5";
constexpr const char* kLong = "img_3_1_1_15";
constexpr auto kReadTime = std::chrono::seconds(2);

struct Count {
    long reads = 0;       // reads in all
    long consistent = 0;  // reads the write generation calls consistent
    long torn = 0;        // consistent reads with a name that was never written
    std::string example;
};

// Starts the writer process; it writes until it is killed.
pid_t startWriter(bool withGeneration) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::alarm(30);  // never outlive a broken test
    SharedArea area;
    if (!area.open(kCfgAreaName, kMailboxAreaBytes)) ::_exit(2);
    auto& cfg = *static_cast<TOutObj*>(area.data());
    for (unsigned long i = 0;; ++i) {
        if (withGeneration) beginTextWrite(cfg);
        writeText(cfg.IconName, (i & 1) ? kLong : kShort);
        if (withGeneration) endTextWrite(cfg);
    }
}

Count readWhileWritten(bool withGeneration) {
    SharedArea area;
    EXPECT_TRUE(area.open(kCfgAreaName, kMailboxAreaBytes));
    auto& cfg = *static_cast<TOutObj*>(area.data());
    writeText(cfg.IconName, kShort);
    storeCode(cfg.Command, kCmdDeleteChild);
    const pid_t writer = startWriter(withGeneration);
    EXPECT_GT(writer, 0);
    Count n;
    const auto until = std::chrono::steady_clock::now() + kReadTime;
    while (std::chrono::steady_clock::now() < until) {
        for (int k = 0; k < 1000; ++k) {
            const plan::EditCommand c = plan::readEditCommand(cfg);
            ++n.reads;
            if (!c.consistent) continue;
            ++n.consistent;
            if (c.iconName != kShort && c.iconName != kLong) {
                ++n.torn;
                n.example = c.iconName;
            }
        }
    }
    testsupport::killAndReap(writer);
    return n;
}

TEST(PlanTornText, HalfWrittenNamesAreReadOnlyWithoutTheWriteGeneration) {
    testsupport::RuntimeFolder runtime("kavox-torn");
    const Count plain = readWhileWritten(false);
    std::printf("without the write generation: %ld of %ld reads held a half-written name (e.g. \"%s\", %zu bytes)\n",
                plain.torn, plain.reads, plain.example.c_str(), plain.example.size());
    // Two processes run at once only with two processors; on one the writer is rarely caught.
    if (std::thread::hardware_concurrency() >= 2) {
        EXPECT_GT(plain.torn, 0);
    }

    const Count guarded = readWhileWritten(true);
    std::printf("with the write generation: %ld of %ld reads consistent, %ld of them half-written\n",
                guarded.consistent, guarded.reads, guarded.torn);
    EXPECT_EQ(guarded.torn, 0) << "e.g. \"" << guarded.example << "\"";
    EXPECT_GT(guarded.consistent, 0) << "the reader still gets names while the writer works";
}

}  // namespace
