#include "tests/support/childprocess.h"
#include "common/sharedarea.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace kavox;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kAreaBytes = 4096 + 13;  // not a page multiple on purpose

// A runtime folder of the test's own.
struct RuntimeFolder : testsupport::RuntimeFolder {
    RuntimeFolder() : testsupport::RuntimeFolder("kavox-area") {}
};

// area_holder in a process of its own, stopped by its process id.
struct Holder {
    Holder(const char* name, std::size_t size, int byte)
        : proc({AREA_HOLDER_PATH, name, std::to_string(size), std::to_string(byte)}), answer(proc.readSome()) {
        proc.closeOutput();
    }
    void kill9() { proc.kill9(); }

    testsupport::PipedProcess proc;
    std::string answer;
};

bool allBytes(const SharedArea& area, std::size_t from, std::size_t to, unsigned char value) {
    const auto* p = static_cast<const unsigned char*>(area.data());
    for (std::size_t i = from; i < to; ++i)
        if (p[i] != value) return false;
    return true;
}

}  // namespace

TEST(SharedArea, TwoOpenersSeeEachOthersWrites) {
    RuntimeFolder rt;
    SharedArea a, b;
    ASSERT_TRUE(a.open("OprosMappingObject", kAreaBytes));
    ASSERT_TRUE(b.open("OprosMappingObject", kAreaBytes));
    EXPECT_TRUE(a.zeroFilled());
    EXPECT_FALSE(b.zeroFilled());
    static_cast<char*>(a.data())[kAreaBytes - 1] = 'A';
    static_cast<char*>(b.data())[0] = 'B';
    EXPECT_EQ(static_cast<char*>(b.data())[kAreaBytes - 1], 'A');
    EXPECT_EQ(static_cast<char*>(a.data())[0], 'B');

    struct stat st {};
    ASSERT_EQ(::stat((rt.path + "/OprosMappingObject").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(static_cast<std::size_t>(st.st_size), kAreaBytes);
}

TEST(SharedArea, DataKeptWhileAHolderLivesAndZeroedAfterItIsKilled) {
    RuntimeFolder rt;
    Holder holder("CfgMappingObject", kAreaBytes, 0x5A);
    ASSERT_EQ(holder.answer, "ready\n");
    {
        SharedArea area;  // a larger opener grows the file and keeps the holder's bytes
        ASSERT_TRUE(area.open("CfgMappingObject", 2 * kAreaBytes));
        EXPECT_FALSE(area.zeroFilled());
        EXPECT_TRUE(allBytes(area, 0, kAreaBytes, 0x5A));
        EXPECT_TRUE(allBytes(area, kAreaBytes, 2 * kAreaBytes, 0));
    }
    holder.kill9();
    SharedArea area;
    ASSERT_TRUE(area.open("CfgMappingObject", kAreaBytes));
    EXPECT_TRUE(area.zeroFilled());
    EXPECT_TRUE(allBytes(area, 0, kAreaBytes, 0));
}

TEST(SharedArea, LastCloseInProcessLetsTheNextOpenerZeroFill) {
    RuntimeFolder rt;
    {
        SharedArea a;
        ASSERT_TRUE(a.open("PlanMappingObject", kAreaBytes));
        std::memset(a.data(), 7, a.size());
    }
    SharedArea b;
    ASSERT_TRUE(b.open("PlanMappingObject", kAreaBytes));
    EXPECT_TRUE(b.zeroFilled());
    EXPECT_TRUE(allBytes(b, 0, kAreaBytes, 0));
}

// A mapping can outlive its holder: the kernel tears down a killed process's memory after its
// descriptors, sometimes after the process has been reaped. Such a leftover mapping must not count
// as a holder, or a restarted server would keep the crashed one's data.
TEST(SharedArea, MappingLeftAfterTheHolderClosedIsNoHolder) {
    RuntimeFolder rt;
    SharedArea first;
    ASSERT_TRUE(first.open("Leftover", kAreaBytes));
    std::memset(first.data(), 0x5A, kAreaBytes);

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // Keeps only the inherited mapping: every descriptor but the pipe's write end is closed.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != ready[1]) ::close(fd);
        (void)!::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    first.close();

    SharedArea next;
    ASSERT_TRUE(next.open("Leftover", kAreaBytes));
    EXPECT_TRUE(next.zeroFilled());
    EXPECT_TRUE(allBytes(next, 0, kAreaBytes, 0));
    testsupport::killAndReap(child);
}

TEST(SharedArea, RefusesLinksAndNamesThatAreNotPlain) {
    RuntimeFolder rt;
    const std::string target = rt.path + "/target";
    ASSERT_EQ(::symlink(target.c_str(), (rt.path + "/Linked").c_str()), 0);
    SharedArea area;
    std::string error;
    EXPECT_FALSE(area.open("Linked", kAreaBytes, &error));
    EXPECT_FALSE(fs::exists(target));
    for (const char* name : {"", ".", "..", "../x", "a/b"}) {
        EXPECT_FALSE(area.open(name, kAreaBytes, &error)) << name;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_FALSE(area.isOpen());
}
