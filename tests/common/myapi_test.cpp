#include "common/clock.h"
#include "tests/support/testfakes.h"
#include "tests/support/childprocess.h"
#include "common/myapi.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace kavox;
using testsupport::RuntimeFolder;
namespace fs = std::filesystem;

namespace {

struct ClockGuard {
    explicit ClockGuard(Clock* c) { SetClock(c); }
    ~ClockGuard() { SetClock(nullptr); }
};

// Starts lock_holder on a name; closing its input (at the latest when it goes) ends the holder.
struct Holder {
    explicit Holder(const char* name) : proc({LOCK_HOLDER_PATH, name}), answer(proc.readSome()) { proc.closeOutput(); }
    void kill9() { proc.kill9(); }

    testsupport::PipedProcess proc;
    std::string answer;
};

}  // namespace

TEST(Delay, WaitsMoreThanAskedOnTheFakeClock) {
    for (uint32_t start : {0u, 0xFFFFFFF0u}) {  // the second spans the 32-bit wrap
        FakeClock clock(start);
        ClockGuard guard(&clock);
        EXPECT_EQ(Delay(0), 1u);
        const uint32_t before = clock.tickMs();
        EXPECT_EQ(Delay(100), 101u);
        EXPECT_EQ(static_cast<uint32_t>(clock.tickMs() - before), 101u);
    }
}

TEST(Delay, RealClockSleepsInsteadOfSpinning) {
    const clock_t cpu0 = std::clock();
    const unsigned got = Delay(50);
    const double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
    EXPECT_GT(got, 50u);
    EXPECT_LT(cpuMs, 40.0);  // a spinning wait would burn about 50 ms of CPU
}

TEST(HexValue, Digits) {
    const std::pair<unsigned char, int> rows[] = {{'f', 15}, {'F', 15}, {'0', 0}, {'g', 0}, {'9', 9},
                                                  {'a', 10}, {'A', 10}, {' ', 0}, {0xFF, 0}};
    for (auto [ch, v] : rows) EXPECT_EQ(HexValue(ch), v) << ch;
}

TEST(ScramblePassword, KnownBytesAndInverse) {
    // key "abcde1": positions use key[1], key[2], ... key[0] at position 5.
    const std::string key = "abcde1";
    const std::string s = ScramblePassword("secret", key);
    ASSERT_EQ(s.size(), 6u);
    const char expected[] = {char('s' ^ (2 * 'b' & 0xFF)), char('e' ^ (2 * 'c' & 0xFF)), char('c' ^ (2 * 'd' & 0xFF)),
                             char('r' ^ (2 * 'e' & 0xFF)), char('e' ^ (2 * '1' & 0xFF)), char('t' ^ (2 * 'a' & 0xFF))};
    EXPECT_EQ(s, std::string(expected, 6));
    EXPECT_EQ(ScramblePassword(s, key), "secret");
    EXPECT_EQ(ScramblePassword("", key), "");
    // A text byte equal to the doubled key byte gives a zero byte; the length is kept.
    const std::string z = ScramblePassword(std::string(1, char(2 * 'b' & 0xFF)) + "x", key);
    ASSERT_EQ(z.size(), 2u);
    EXPECT_EQ(z[0], '\0');
    // The lowest bit passes unchanged.
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(static_cast<unsigned char>(ScramblePassword(one, key)[0]) & 1, b & 1);
    }
}

TEST(ForceDir, ExistingNewAndImpossible) {
    const fs::path base = fs::temp_directory_path() / ("kavox-fd-" + std::to_string(::getpid()));
    fs::remove_all(base);
    EXPECT_TRUE(ForceDir(base.string()));
    EXPECT_TRUE(ForceDir(base.string() + "/"));
    EXPECT_FALSE(ForceDir((base / "a" / "b").string()));  // one level only
    const fs::path file = base / "file";
    FILE* f = std::fopen(file.c_str(), "w");
    std::fclose(f);
    EXPECT_FALSE(ForceDir((file / "sub").string()));
    fs::remove_all(base);
}

TEST(InstanceLock, HeldAcrossProcesses) {
    RuntimeFolder rt;
    EXPECT_EQ(MutexFree("Kavox_test_by_Orbel"), 1);
    EXPECT_EQ(MutexFree("Kavox_test_by_Orbel"), 1);  // the test takes nothing for good
    {
        Holder first("Kavox_test_by_Orbel");
        ASSERT_EQ(first.answer, "held\n");
        EXPECT_EQ(MutexFree("Kavox_test_by_Orbel"), 0);
        Holder second("Kavox_test_by_Orbel");
        EXPECT_EQ(second.answer, "busy\n");
        EXPECT_EQ(CreateInstanceMutex("Kavox_test_by_Orbel"), 0);
        first.kill9();  // the kernel releases the lock of a killed holder
        EXPECT_EQ(MutexFree("Kavox_test_by_Orbel"), 1);
    }
    EXPECT_EQ(CreateInstanceMutex("Kavox_own_by_Orbel"), 1);
    EXPECT_EQ(CreateInstanceMutex("Kavox_own_by_Orbel"), 0);  // a second take in one process too
    Holder other("Kavox_own_by_Orbel");
    EXPECT_EQ(other.answer, "busy\n");
}

TEST(InstanceLock, RefusedRuntimeFolder) {
    const fs::path base = fs::temp_directory_path() / ("kavox-rl-" + std::to_string(::getpid()));
    fs::create_directories(base / "real");
    fs::create_directory_symlink(base / "real", base / "link");
    ::setenv("KAVOX_RUNTIME_DIR", (base / "link").c_str(), 1);
    // A symlinked runtime folder is refused; the lock helpers then behave as on a failed creation.
    EXPECT_EQ(MutexFree("Kavox_x_by_Orbel"), 1);
    EXPECT_FALSE(fs::exists(base / "real" / "Kavox_x_by_Orbel.lock"));
    ::unsetenv("KAVOX_RUNTIME_DIR");
    fs::remove_all(base);
}
