#include "common/style_example.h"

#include <gtest/gtest.h>

using kavox::example::FrameCollector;

// The pattern every receiver follows: a frame split at any offset is still collected once.
TEST(StyleExample, FrameSplitAtEveryOffsetIsCollectedOnce) {
    const std::vector<uint8_t> frame = {5, 0x10, 0x20, 0x30, 0x40};
    for (std::size_t cut = 0; cut <= frame.size(); ++cut) {
        FrameCollector c;
        int frames = 0;
        if (c.feed(std::span(frame).first(cut))) ++frames;
        auto last = c.feed(std::span(frame).subspan(cut));
        if (last) {
            ++frames;
            EXPECT_EQ(*last, frame);
        }
        EXPECT_EQ(frames, 1) << "cut at " << cut;
        EXPECT_EQ(c.bytesWanted(), 1u);
    }
}
