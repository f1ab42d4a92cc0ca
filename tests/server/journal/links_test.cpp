/*
 * Pins the exact text that the journal's link builders produce, comparing whole strings because
 * field order, spacing and zero padding are all part of the result. It also checks which event
 * codes map to a transfer code, and how the bounded queue behaves when it overflows.
 */
#include "server/journal/links.h"

#include <gtest/gtest.h>

#include "common/datetime.h"
#include "tests/support/testdates.h"

using namespace kavox;
using namespace kavox::journal;

namespace {
double at(int y, int mo, int d, int h, int mi, int s) { return testsupport::dateTime(y, mo, d, h, mi, s); }
}  // namespace

TEST(VideoLinkTexts, EventLineCameraPacketQueueAndGroups) {
    EXPECT_EQ(videoEventLine(at(2024, 3, 7, 9, 5, 4), 20, "Вход 2", 3, 1, 5, 2),
              "[start] 07.03.2024 9:05:04 20 \"Вход 2\" 3 1 5 2  [stop]");
    EXPECT_EQ(regionalDateTime(at(2024, 3, 7, 0, 0, 0)), "07.03.2024");  // midnight: the date alone
    CameraSlots cameras;
    cameras[0] = {1, 7, 12, "Кам1"};
    const std::string p = cameraPacket(at(2024, 3, 7, 9, 5, 4), cameras);
    // The first 46 bytes are all ASCII, so the cut cannot split a Cyrillic letter.
    EXPECT_EQ(p.substr(0, 46), "<LOMARMTV><DT>2024 03 07 09 05 04</DT><CAM1><D");
    EXPECT_NE(p.find("<CAM1><DEV>Кам1</DEV><BL>007</BL><ADR>012</ADR></CAM1>"), std::string::npos);
    // An unfilled slot still gets its element, with an empty name and zeros.
    EXPECT_NE(p.find("<CAM6><DEV></DEV><BL>000</BL><ADR>000</ADR></CAM6></LOMARMTV>"), std::string::npos);
    MonitorQueue q;
    q.fill(-1);
    q[1] = 17;
    EXPECT_EQ(monitorQueueText(q), "start -1 17 -1 -1 -1 -1 -1 -1 finish");
    EXPECT_EQ(cameraGroupText("Группа 1", false), "start Группа 1 off finish");
}

TEST(AlarmTransfer, CodesLinesAndQueue) {
    struct Case {
        int type, code;
        std::optional<int> out;
    };
    // 0 and -1 are real results, distinct from nullopt; code 13 gives 44 for type 33 but nothing
    // for type 3.
    const Case cases[] = {{3, 137, 0}, {3, 136, -1}, {3, 13, std::nullopt}, {33, 13, 44}, {3, 200, 43},
                          {33, 200, std::nullopt}, {1, 20, std::nullopt}, {4, 200, std::nullopt}, {3, 20, 40}};
    for (const auto& c : cases) EXPECT_EQ(alarmTransferCode(c.type, c.code), c.out) << c.type << "/" << c.code;
    // 1, 5, 2 become 010502, and the hour is padded here, unlike in the event line.
    EXPECT_EQ(alarmTransferLine(12, 3, 1, 5, 2, at(2024, 3, 7, 9, 5, 4), 40), "12,3,0,010502,07032024,090504,0.0,0.0,40");

    AlarmTransferQueue queue;
    // 101 pushes with one line dropped pin the capacity at 100.
    for (int i = 1; i <= 101; ++i) queue.push("line" + std::to_string(i));
    EXPECT_EQ(queue.size(), AlarmTransferQueue::kCapacity);
    EXPECT_EQ(queue.front(), "line2");  // only the oldest line was dropped
    EXPECT_EQ(queue.lines().back(), "line101");
}
