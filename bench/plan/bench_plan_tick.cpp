// One view-mode tick of the plan window against its 100 ms timer. The window runs offscreen with
// a plan model holding every one of the 256 x 101 x 12 = 310,272 line-device element slots and
// 10,000 of them shown as icons; the state image is in this process. Prints the time of
//  - a quiet tick (no state changed: the walk over every present element),
//  - the blink step (every fifth tick: every icon made visible or hidden),
//  - a tick in which every shown element changes state (10,000 pictures replaced), and the
//    window's repaint that follows it in the event loop,
// each with its share of the 100 ms tick (goal for the quiet tick: under 5 %).
#include "bench/support/benchsupport.h"
#include "common/areas/serverareas.h"
#include "plan/ui/mainform.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace kavox;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kIcons = 10000;
constexpr double kTickMs = 100.0;

void report(const char* what, double ms) {
    std::printf("%-44s %9.3f ms   %6.2f %% of the 100 ms tick\n", what, ms, 100.0 * ms / kTickMs);
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    auto image = std::make_unique<areas::TOprosImage>();
    auto cfg = std::make_unique<areas::TOutObj>();
    auto plan = std::make_unique<areas::TOutObj>();
    *image = areas::TOprosImage{};
    *cfg = areas::TOutObj{};
    *plan = areas::TOutObj{};
    areas::setServerUp(*image, "");

    plan::TMainForm form;
    form.resize(1600, 1000);
    form.show();
    QApplication::processEvents();
    plan::PlanController& c = form.controller();
    c.attach(image.get(), cfg.get(), plan.get());

    // Every element slot of every device: type 1 objects, element = Num2; every 31st shown.
    plan::PlanConfig config;
    config.objects.reserve(static_cast<std::size_t>(areas::kKavoLines) * areas::kKavoAddresses * areas::kKavoElements);
    std::vector<std::array<int, 3>> shown;  // line, address index, element of the shown ones
    int n = 0;
    for (int l = 0; l < areas::kKavoLines; ++l)
        for (int a = 0; a < areas::kKavoAddresses; ++a)
            for (int e = 0; e < areas::kKavoElements; ++e, ++n) {
                plan::PlanObject o;
                o.Type = 1;
                o.Num1 = a + 1;
                o.Num2 = e;
                o.Num3 = l + 1;
                if (n % 31 == 0 && static_cast<int>(shown.size()) < kIcons) {
                    o.IconVisible = true;
                    const int k = static_cast<int>(shown.size());
                    o.X = (k % 100) * 15;
                    o.Y = (k / 100) * 9;
                    shown.push_back({l, a, e});
                }
                config.objects.push_back(o);
            }
    auto t0 = Clock::now();
    c.loadObjects(config);
    std::printf("model: %zu objects, %zu icons, loaded in %.0f ms, resident %ld KiB\n", config.objects.size(),
                shown.size(), bench::msSince(t0), bench::residentKiB());

    c.tick();  // builds the walk lists once
    // Quiet ticks: four of every five, the fifth adds the blink step.
    constexpr int kRounds = 40;
    double quiet = 0, blinkTick = 0, quietMax = 0;
    int quietCount = 0, blinkCount = 0;
    for (int i = 0; i < kRounds * 5; ++i) {
        t0 = Clock::now();
        c.tick();
        const double ms = bench::msSince(t0);
        // The controller's blink step falls on every fifth tick; after the first tick above,
        // ticks 3, 8, 13, ... of this loop are those.
        if (i % 5 == 2) {
            blinkTick += ms;
            ++blinkCount;
        } else {
            quiet += ms;
            quietMax = std::max(quietMax, ms);
            ++quietCount;
        }
    }
    // Every shown element changes state: norm, then on, alternating.
    double changed = 0, painted = 0;
    constexpr int kChangeRounds = 10;
    for (int r = 0; r < kChangeRounds; ++r) {
        for (const auto& s : shown)
            areas::storeLineState(*image, s[0], s[1], s[2], r % 2 == 0 ? 1 : 101);
        t0 = Clock::now();
        c.tick();
        changed += bench::msSince(t0);
        t0 = Clock::now();
        QApplication::processEvents();  // the window repaints the changed icons
        painted += bench::msSince(t0);
    }
    report("quiet tick (mean)", quiet / quietCount);
    report("quiet tick (slowest)", quietMax);
    report("tick with the blink step (mean)", blinkTick / blinkCount);
    report("tick with 10,000 changed states (mean)", changed / kChangeRounds);
    report("repaint after it, outside the tick (mean)", painted / kChangeRounds);
    std::printf("ratio quiet tick / 100 ms tick = %.4f (goal: under 0.05)\n", quiet / quietCount / kTickMs);
    return 0;
}
