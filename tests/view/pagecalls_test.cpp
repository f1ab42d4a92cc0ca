// Rules of the backend's page calls without a window: the ping settings' ranges, the address
// list, the clearing of the result slot and the names of programs the page starts.
#include "view/core/pagecalls.h"
#include "view/core/ipmon.h"

#include <gtest/gtest.h>

namespace kavox::view {
namespace {

// A value outside its range is replaced by the default, not pulled to the nearest bound: 16
// workers become 3, not 15. The second and third rows hold the lowest and highest values that are
// kept, so both ends of each range are inclusive.
TEST(PageCalls, PingSettingsOutOfRangeTakeTheirDefaults) {
    struct Case {
        int64_t workers, timeout, interval, threshold;
        IpmonSettings want;
    } cases[] = {
        {0, 0, 0, 0, {3, 100, 3, 5}},       {1, 1, 1, 1, {1, 1, 1, 1}},       {15, 1000, 30, 10, {15, 1000, 30, 10}},
        {16, 1001, 31, 11, {3, 100, 3, 5}}, {-1, -5, -3, -7, {3, 100, 3, 5}},
    };
    for (const Case& c : cases) {
        const IpmonSettings s = ClampIpmonSettings(c.workers, c.timeout, c.interval, c.threshold);
        EXPECT_EQ(s.maxWorkers, c.want.maxWorkers) << c.workers;
        EXPECT_EQ(s.pingTimeoutMs, c.want.pingTimeoutMs) << c.timeout;
        EXPECT_EQ(s.pingIntervalS, c.want.pingIntervalS) << c.interval;
        EXPECT_EQ(s.pingThreshold, c.want.pingThreshold) << c.threshold;
    }
}

TEST(PageCalls, AddressListsAndProgramNames) {
    std::string error;
    const auto list = DecodeAddressList(R"(["10.0.0.1", "host"])", error);
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (std::vector<std::string>{"10.0.0.1", "host"}));
    // One bad part refuses the whole text: a number among the elements or a trailing comma gives
    // no list, not a shorter one.
    for (const char* bad : {"", "{}", "[1]", "[\"a\",]"})
        EXPECT_FALSE(DecodeAddressList(bad, error)) << bad;

    // The ending is dropped in either letter case, only at the very end of the name, and not when
    // nothing would remain, as with ".exe".
    struct Name {
        const char* page;
        const char* program;
    } names[] = {{"wardlog.exe", "wardlog"},
                 {"wardlog_ulmen.EXE", "wardlog_ulmen"},
                 {"wardlog", "wardlog"},
                 {".exe", ".exe"},
                 {"a.exe.txt", "a.exe.txt"}};
    for (const Name& n : names)
        EXPECT_EQ(ExecProgramName(n.page), n.program);
}

// The match is on a difference of exactly 2, not "2 or more": 102 - 100 is due, 103 - 100 no
// longer is.
TEST(PageCalls, TheSlotIsClearedTwoWholeSecondsAfterALoad) {
    EXPECT_FALSE(PurgeDue(100, 100));
    EXPECT_FALSE(PurgeDue(101, 100));
    EXPECT_TRUE(PurgeDue(102, 100));
    EXPECT_FALSE(PurgeDue(103, 100));
}

}  // namespace
}  // namespace kavox::view
