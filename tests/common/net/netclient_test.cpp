#include "common/net/netclient.h"

#include <gtest/gtest.h>

using kavox::net::TiNetSys;

TEST(TiNetSys, TakesLowestFreeSlotAndRefusesWhenFull) {
    TiNetSys sys;
    EXPECT_EQ(sys.take(11), 0);
    EXPECT_EQ(sys.take(12), 1);
    sys.slotOf(11)->Subscribed = true;
    sys.slotOf(11)->Counter = 5;
    EXPECT_TRUE(sys.release(11));
    EXPECT_FALSE(sys.release(11));
    // The freed slot 0 is clean and taken first again.
    EXPECT_EQ(sys.take(13), 0);
    EXPECT_FALSE(sys.Slot[0].Subscribed);
    EXPECT_EQ(sys.Slot[0].Counter, 0);
    for (int h = 100; sys.findFree() >= 0; ++h) sys.take(h);
    EXPECT_EQ(sys.used(), TiNetSys::kSlotCount);
    EXPECT_EQ(sys.take(99999), -1);
    EXPECT_EQ(sys.findSocket(0), -1);  // handle 0 means free, never a connection
    sys.Clear();
    EXPECT_EQ(sys.used(), 0);
}

// The handle index agrees with the slot table itself through any run of takes and releases,
// handles taken twice included (the first slot holding a handle is the one found).
TEST(TiNetSys, FindsTheFirstSlotOfEveryHandleThroughTakesAndReleases) {
    TiNetSys sys;
    auto firstSlotOf = [&](int32_t h) {
        for (int i = 0; i < TiNetSys::kSlotCount; ++i)
            if (h != 0 && sys.Slot[i].Socket == h) return i;
        return -1;
    };
    unsigned seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, static_cast<int32_t>((seed >> 8) % 1500); };
    for (int step = 0; step < 20000; ++step) {
        const int32_t h = next() % 700;  // small range: handles repeat, some are taken twice
        if (next() % 3 == 0) sys.release(h);
        else sys.take(h);
        const int32_t probe = next() % 700;
        ASSERT_EQ(sys.findSocket(probe), firstSlotOf(probe)) << "step " << step << " handle " << probe;
        if (step % 5000 == 4999) {
            sys.Clear();
            ASSERT_EQ(sys.findSocket(probe), -1);
        }
    }
}
