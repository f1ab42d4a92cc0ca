// A window placed from its saved frame rectangle, saved again and placed again, five times, on an
// X display with a window manager: the frame (title bar included) stays where it was saved, both
// when the program places the window before showing it and when it does so afterwards, and when
// the window's border changes between a resizing and a fixed one (wardview's lock) before the save.
#include "framedscreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

using namespace kavox::testsupport;
using namespace std::chrono_literals;

namespace {

struct ProbeRun {
    ScreenRect saved;  // what the program would write to its layout file
    ScreenRect frame;  // where the X server has the frame
};

bool runProbe(const FramedScreen& screen, const ScreenRect& from, const std::string& when, ProbeRun& run,
              const std::string& change = "") {
    std::vector<std::string> argv{KAVOX_PLACEMENT_PROBE,        std::to_string(from.left),   std::to_string(from.top),
                                  std::to_string(from.width),   std::to_string(from.height), when};
    if (!change.empty()) argv.push_back(change);
    PipedProcess probe(screen.command(argv));
    if (!probe.readUntil("\n", 30s)) return false;
    std::istringstream said(probe.said());
    std::string idWord, savedWord;
    unsigned long id = 0;
    said >> idWord >> id >> savedWord >> run.saved.left >> run.saved.top >> run.saved.width >> run.saved.height;
    const bool framed = said && screen.frameOf(id, run.frame);
    probe.terminate();
    return framed;
}

TEST(WindowPlacement, FrameStaysWhereItWasSavedOverFiveStarts) {
    FramedScreen screen;
    ASSERT_FALSE(screen.name().empty()) << "Xvfb with openbox did not start";
    // The top left corner shows a title bar pushed off the screen; the other one a creeping frame.
    for (const ScreenRect start : {ScreenRect{0, 0, 640, 480}, ScreenRect{130, 70, 700, 500}}) {
        for (const std::string when : {"early", "late"}) {
            ScreenRect saved = start;
            for (int round = 1; round <= 5; ++round) {
                ProbeRun run;
                ASSERT_TRUE(runProbe(screen, saved, when, run)) << when << " round " << round;
                EXPECT_EQ(run.frame, start) << when << " round " << round << ": frame at " << Describe(run.frame)
                                            << ", saved " << Describe(start);
                EXPECT_EQ(run.saved, start) << when << " round " << round << ": saved " << Describe(run.saved);
                saved = run.saved;
            }
        }
    }
    // Saved after the border changed, in either direction, and placed again.
    const ScreenRect start{130, 70, 700, 500};
    ScreenRect saved = start;
    for (int round = 1; const std::string change : {"lock", "unlock", "lock", "lock", "unlock"}) {
        ProbeRun run;
        ASSERT_TRUE(runProbe(screen, saved, "early", run, change)) << change << " round " << round;
        EXPECT_EQ(run.frame, start) << change << " round " << round << ": frame at " << Describe(run.frame);
        EXPECT_EQ(run.saved, start) << change << " round " << round << ": saved " << Describe(run.saved);
        saved = run.saved;
        ++round;
    }
}

}  // namespace
