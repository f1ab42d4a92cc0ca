// Where the window opens for a requested position and size.
#include "view/core/windowrect.h"

#include <gtest/gtest.h>

namespace kavox::view {
namespace {

TEST(WindowRect, RequestedSizeAndPosition) {
    struct Case {
        int left, top, width, height;
        WindowRect expected;
    } cases[] = {
        {10, 20, 320, 240, {10, 20, 320, 240}},  // used unchanged
        {10, 20, 319, 240, {0, 0, 1200, 600}},   // too narrow: two thirds of the desktop at (0, 0)
        {10, 20, 320, 239, {0, 0, 1200, 600}},  {0, 0, 0, 0, {300, 150, 1200, 600}},  // nothing requested: centred
        {0, 50, 800, 600, {0, 50, 800, 600}},   {0, 0, 800, 600, {0, 0, 800, 600}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InitialWindowRect(c.left, c.top, c.width, c.height, 1800, 900), c.expected)
            << c.left << " " << c.top << " " << c.width << " " << c.height;
}

}  // namespace
}  // namespace kavox::view
