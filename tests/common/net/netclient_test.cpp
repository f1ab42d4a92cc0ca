#include "net/netclient.h"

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
