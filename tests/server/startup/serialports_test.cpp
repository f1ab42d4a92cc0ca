// Start-up's ports over a scripted line and a fake clock: the open tries and their waits, the
// question of a Kavo port that will not open and its answers, and the processing units' set-up
// handshake frame by frame.
#include "server/startup/serialports.h"
#include "tests/support/testfakes.h"

#include "common/clock.h"
#include "common/prompt.h"
#include "tests/support/scriptedline.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kavox::startup;
using kavox::PromptButton;
using kavox::testsupport::ScriptedLine;
using Bytes = ScriptedLine::Bytes;

namespace {

struct PortFixture : ::testing::Test {
    void SetUp() override {
        kavox::SetClock(&clock);
        kavox::SetPrompt(&prompt);
        port.SetDevice(std::make_unique<ScriptedLine>(line));
    }
    void TearDown() override {
        kavox::SetPrompt(nullptr);
        kavox::SetClock(nullptr);
        EXPECT_TRUE(prompt.failures().empty());
        EXPECT_EQ(prompt.pending(), 0u);
    }
    kavox::FakeClock clock;
    kavox::ScriptedPrompt prompt{kavox::ScriptedPrompt::OnUnexpected::Record};
    ScriptedLine::Script line;
    kavox::serial::CSerial port;
};

// The acknowledgement of a set-up frame as a unit sends it: start, FE, address, no data, reply
// code 30, sum of the bytes after the start.
Bytes ackFrom(uint8_t addr) {
    return {0xB5, 0xFE, addr, 0x00, 0x30, static_cast<uint8_t>(0xFE + addr + 0x30)};
}

}  // namespace

TEST_F(PortFixture, KavoPortQuestionAndItsAnswers) {
    struct Case {
        const char* what;
        int failingOpens;
        std::vector<PromptButton> answers;
        bool autoStart;
        KavoPortResult result;
        int opens;
        int failedRounds;
    };
    const Case cases[] = {
        {"opens at the third try", 2, {}, false, KavoPortResult::Opened, 3, 0},
        {"retry, then opens", 4, {PromptButton::Retry}, false, KavoPortResult::Opened, 5, 1},
        {"ignore skips the line", -1, {PromptButton::Ignore}, false, KavoPortResult::Skipped, 3, 1},
        {"abort ends the program", -1, {PromptButton::Retry, PromptButton::Abort}, false, KavoPortResult::Abort, 6, 2},
        {"auto start asks nothing", -1, {}, true, KavoPortResult::Skipped, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        line = {};
        line.failingOpens = c.failingOpens;
        port.Close();
        for (PromptButton a : c.answers)
            prompt.expect(KavoPortErrorText(7), a, "Предупреждение");
        int rounds = 0;
        const uint32_t start = clock.tickMs();
        EXPECT_EQ(OpenKavoPort(port, 7, 4800, c.autoStart, "Предупреждение", [&] { ++rounds; }), c.result);
        EXPECT_EQ(line.opens, c.opens);
        EXPECT_EQ(rounds, c.failedRounds);
        EXPECT_EQ(port.IsOpen(), c.result == KavoPortResult::Opened);
        // 100 ms after every failed try (Delay ends in the millisecond after the wait).
        const uint32_t waits = static_cast<uint32_t>(c.opens - (c.result == KavoPortResult::Opened));
        EXPECT_GE(clock.tickMs() - start, waits * 100);
        EXPECT_LE(clock.tickMs() - start, waits * 101);
    }
    // The box names its three buttons, and the buttons carry those names.
    ASSERT_FALSE(prompt.asked().empty());
    const auto& box = prompt.asked().front();
    EXPECT_EQ(box.buttons, kavox::kButtonsAbortRetryIgnore);
    EXPECT_EQ(box.icon, kavox::PromptIcon::Warning);
    ASSERT_EQ(box.buttonTexts.size(), 3u);
    EXPECT_EQ(box.buttonTexts[0].text, "Прервать");
    EXPECT_EQ(box.buttonTexts[1].text, "Повтор");
    EXPECT_EQ(box.buttonTexts[2].text, "Пропустить");
    EXPECT_NE(box.text.find("\"Пропустить\" - отменить опрос датчиков порту COM7"), std::string::npos);
}

TEST_F(PortFixture, ProcessingUnitSetUpIsRepeatedUntilAcknowledged) {
    const uint8_t map8[8] = {1, 2, 4, 8, 16, 32, 64, 128};
    ASSERT_TRUE(port.Open(3, 4800));
    struct Case {
        const char* what;
        std::function<Bytes(const Bytes&)> answer;
        bool acked;
        std::size_t frames;
    };
    const Case cases[] = {
        {"acknowledges the first", [](const Bytes& b) { return b.size() > 3 ? ackFrom(2) : Bytes{}; }, true, 1},
        {"silent", nullptr, false, 5},
        {"answers for another address", [](const Bytes&) { return ackFrom(9); }, false, 5},
        // A unit that answers, with another code, is there: it stays polled after the five tries.
        {"answers with another code", [](const Bytes&) { return Bytes{0xB5, 0xFE, 0x02, 0x00, 0x31, 0x31}; }, true, 5},
        // Only the fifth try decides: silent at the end is no link, answering at the end is there.
        {"another code four times, then silent",
         [n = 0](const Bytes& b) mutable {
             return b.size() > 3 && ++n < 5 ? Bytes{0xB5, 0xFE, 0x02, 0x00, 0x31, 0x31} : Bytes{};
         },
         false, 5},
        {"silent four times, then another code",
         [n = 0](const Bytes& b) mutable {
             return b.size() > 3 && ++n == 5 ? Bytes{0xB5, 0xFE, 0x02, 0x00, 0x31, 0x31} : Bytes{};
         },
         true, 5},
        {"acknowledges the third",
         [n = 0](const Bytes& b) mutable { return b.size() > 3 && ++n == 3 ? ackFrom(2) : Bytes{}; }, true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        line.writes.clear();
        line.answer = c.answer;
        const uint32_t start = clock.tickMs();
        EXPECT_EQ(SetUpProcessingUnit(port, 2, 0, map8, 3, 27), c.acked);
        // At 4800 Bd each frame follows the FF FF FF preamble.
        std::vector<Bytes> frames;
        for (const auto& w : line.writes)
            if (w.bytes != Bytes{0xFF, 0xFF, 0xFF}) frames.push_back(w.bytes);
        ASSERT_EQ(frames.size(), c.frames);
        for (const auto& f : frames)
            EXPECT_EQ(f, (Bytes{0xB5, 0x02, 0xFE, 0x0B, 0x20, 0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80,
                                0x03, 0x1B, 0x48}));
        // 500 ms for the reply after each.
        EXPECT_GE(clock.tickMs() - start, 500u * c.frames);
        EXPECT_LE(clock.tickMs() - start, 501u * c.frames);
    }
    EXPECT_EQ(ProcessingUnitLostText(0, 3), "Нет связи с БОД Brisa-М/Tavel-М по порту COM3!");
    EXPECT_EQ(ProcessingUnitLostText(1, 4), "Нет связи с БОД Ombra/Ombra-М по порту COM4!");
}
