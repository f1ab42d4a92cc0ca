// The auxiliary devices' models given bytes written by hand from the wire layouts: the relay
// modules' answers, the boards' acknowledgement and sum checks, the TV-output unit's image
// framing, the matrix's decoding; and their lines in the script language.
#include "tests/support/boardframe.h"
#include "tools/devsim/auxdev/adamline.h"
#include "tools/devsim/auxdev/boardline.h"
#include "tools/devsim/auxdev/matrixline.h"
#include "tools/devsim/auxdev/voskelline.h"
#include "tools/devsim/script/script.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace dev = kavox::devsim::auxdev;
using Bytes = std::vector<uint8_t>;

namespace {

// Gathers the model's answers in one run, however many send calls bring them; a test clears sent
// before a step to see that step's bytes alone.
struct Collect : kavox::devsim::LineOutput {
    void send(std::span<const uint8_t> bytes, int) override { sent.insert(sent.end(), bytes.begin(), bytes.end()); }
    Bytes sent;
};

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// device() gives back an empty optional when it takes a line and a value when it refuses it, so
// ASSERT_FALSE here means accepted.
TEST(AdamModel, ReadWriteSyncAndSilence) {
    dev::AdamLine line;
    ASSERT_FALSE(line.device({"26", "relays", "05"}));
    Collect out;
    struct Case {
        std::string request, answer;
    };
    // The cases share one line and their order matters. Module 26 is 1A in a request; "#1A0081"
    // sets the relays to 81, so the same "$1A6" that first read 05 then reads 81. "$1B6" asks
    // module 27, which was not set up. "#**" and "$1A6x" lack the closing \r, get no answer and
    // must not spoil the request after them.
    for (const Case& c : {Case{"$1A6\r", "!050000\r"}, Case{"#**", ""}, Case{"#1A0081\r", ">\r"},
                          Case{"$1A6\r", "!810000\r"}, Case{"$1B6\r", ""}, Case{"$1A6x", ""}}) {
        out.sent.clear();
        line.onBytes(text(c.request), out);
        EXPECT_EQ(out.sent, text(c.answer)) << c.request;
    }
    // A request split in pieces is still one request.
    out.sent.clear();
    line.onBytes(text("$1"), out);
    line.onBytes(text("A6\r"), out);
    EXPECT_EQ(out.sent, text("!810000\r"));
    ASSERT_FALSE(line.device({"26", "silent"}));
    out.sent.clear();
    // The first request would clear the relays if it were carried out; the 0x81 checked below
    // shows it was not.
    line.onBytes(text("#1A0000\r$1A6\r"), out);
    EXPECT_TRUE(out.sent.empty());
    EXPECT_EQ(line.module(26).relays, 0x81);  // a silent module carries nothing out
    EXPECT_TRUE(line.device({"0"}).has_value());
    // G1 is refused because it is not a hex number.
    EXPECT_TRUE(line.device({"26", "relays", "G1"}).has_value());
}

Bytes boardFrame(uint8_t addr, const Bytes& data, int sumFault = 0) {
    return kavox::testsupport::BoardFrameBytes(addr, data, sumFault);
}

TEST(BoardModel, AcknowledgesValidFramesOfItsAddress) {
    dev::BoardLine line;
    Collect out;
    // Nine rows of three bytes, one byte per digit: index 3 * r + 2 is the third digit of row r,
    // hence the two blanks before the 7. Bit 1 is the digit's right edge, so 62 (bits 1 to 5) is
    // the top bar and 2, 4, 8, 16 the stroke running down to the left.
    Bytes seven(27, 0);
    const uint8_t rows[9] = {62, 2, 4, 4, 8, 8, 16, 16, 16};
    for (int r = 0; r < 9; ++r)
        seven[static_cast<std::size_t>(3 * r + 2)] = rows[r];
    seven[9] |= 0x80;  // a dot is not part of the digit
    line.onBytes(boardFrame(2, seven), out);
    EXPECT_EQ(out.sent, Bytes({0xE0, 0x02, 0x00}));
    EXPECT_EQ(dev::BoardShows(line.picture(2)), "  7");
    out.sent.clear();
    line.onBytes(boardFrame(3, seven, 1), out);  // wrong header sum: dropped
    EXPECT_TRUE(out.sent.empty());
    EXPECT_EQ(line.badFrames(), 1);
    line.onBytes(boardFrame(255, Bytes(27, 0)), out);  // every board, no acknowledgement
    EXPECT_TRUE(out.sent.empty());
    EXPECT_EQ(dev::BoardShows(line.picture(2)), "   ");
    ASSERT_FALSE(line.device({"1", "ack", "off"}));
    line.onBytes(boardFrame(1, seven), out);
    EXPECT_TRUE(out.sent.empty());
    // The frames to 2, 255 and 1: one left unacknowledged is still kept, the one with the wrong
    // sum is not.
    EXPECT_EQ(line.frames().size(), 3u);
}

TEST(VoskelModel, TakesWholeImagesAndDropsPartOnesAfterAPause) {
    dev::VoskelLine line;
    Collect out;
    Bytes img(128, 0);
    img[2] = 0x81;       // point 1
    img[32 + 2] = 0x82;  // point 122
    line.onBytes(Bytes(img.begin(), img.begin() + 50), out);
    line.onBytes(Bytes(img.begin() + 50, img.end()), out);
    ASSERT_EQ(line.images().size(), 1u);
    EXPECT_EQ(dev::VoskelPoints(line.images()[0]), std::vector<int>({1, 122}));
    EXPECT_TRUE(dev::VoskelImageWellFormed(line.images()[0]));
    line.onBytes(Bytes(40, 0x55), out);  // a broken image, then a pause
    // Without the pause the 40 stray bytes and the first 88 of the next image would make up 128
    // and pass for an image.
    std::this_thread::sleep_for(std::chrono::milliseconds(dev::VoskelLine::kGapMs + 30));
    line.onBytes(img, out);
    ASSERT_EQ(line.images().size(), 2u);
    EXPECT_EQ(line.images()[1], line.images()[0]);
    img[0] = 1;
    dev::VoskelImage bad{};
    std::copy(img.begin(), img.end(), bad.begin());
    EXPECT_FALSE(dev::VoskelImageWellFormed(bad));
}

TEST(MatrixModel, DecodesMonitorAndCode) {
    dev::MatrixLine line;
    Collect out;
    // The top two bits are the monitor, the low six the code: 0x87 is 10 000111, monitor 2 and
    // code 7.
    line.onBytes(Bytes{0x87, 0x61, 0x05}, out);
    const auto c = line.commands();
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].monitor, 2);
    EXPECT_EQ(c[0].code, 7);
    EXPECT_EQ(c[1].monitor, 1);
    EXPECT_EQ(c[1].code, 0x21);
    EXPECT_FALSE(c[1].isCamera());
    // Indexed by monitor, -1 where no camera was chosen; code 0x21 is no camera, so monitor 1
    // stays at -1.
    EXPECT_EQ(line.shown(), (std::array<int, 4>{5, -1, 7, -1}));
    EXPECT_TRUE(out.sent.empty());
}

TEST(AuxScript, LinesAndDevices) {
    for (const char* f : {"matrix", "voskel", "adam", "tablo"})
        EXPECT_TRUE(kavox::devsim::IsFamily(f)) << f;
    std::string error;
    EXPECT_NE(kavox::devsim::MakeLineModel("adam", {}, error), nullptr);
    EXPECT_EQ(kavox::devsim::MakeLineModel("tablo", {"x"}, error), nullptr);
}

}  // namespace
