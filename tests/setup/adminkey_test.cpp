// The administrator key on temporary folders standing in for drives: written and checked, a
// flipped byte or a secret of another installation refused, files of 23 and 25 bytes refused,
// and the removable drives found from a mount table and a /sys/block tree.
#include "setup/adminkey.h"
#include "common/admkey.h"
#include "common/datetime.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

using namespace kavox;
using namespace kavox::setup;

namespace {

// A file that cannot be opened gives an empty string, so a missing key file shows up as a wrong
// size in the test that reads it. Binary mode keeps the bytes of the stored doubles as they are.
std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// Truncation matters because one path is rewritten with shorter contents: without it, 23 bytes
// written over 24 would leave the old last byte in place. The stream is flushed and closed on
// return, before the key is checked.
void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

}  // namespace

TEST(SetupAdminKey, WrittenKeyChecksAndShowsVersionAndTime) {
    testsupport::TempFolder drive("adminkey-drive", testsupport::PathEnd::Slash);
    testsupport::TempFolder install("adminkey-install", testsupport::PathEnd::Slash);
    // The 250 milliseconds are stored in the file but do not show in the text of the check, which
    // ends at the seconds.
    const double created = EncodeDateTime({2026, 12, 17, 9, 30, 15, 250});

    AdminKeyResult r = CreateAdminKey(drive.path, install.path, created);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.message, "Файл аудита создан");
    EXPECT_EQ(r.caption, "Информация");
    const std::string bytes = readAll(drive.path + "auidit.adm");
    // Fatal on purpose: the copies below read the first 16 of these bytes. The record is three
    // doubles of 8 bytes, with the version at 0, the time at 8 and the check value at 16.
    ASSERT_EQ(bytes.size(), 24u);
    double version = 0, stamp = 0;
    std::memcpy(&version, bytes.data(), 8);
    std::memcpy(&stamp, bytes.data() + 8, 8);
    EXPECT_EQ(version, 2.0);
    EXPECT_EQ(stamp, created);
    struct stat st {};
    ASSERT_EQ(::stat((install.path + "kavox.secret").c_str(), &st), 0);
    // The mask drops the file type bits. The secret lies in the installation folder, not on the
    // drive, and its owner alone may read or write it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    r = CheckAdminKey(drive.path, install.path);
    EXPECT_FALSE(r.error) << r.message;
    EXPECT_EQ(r.version, "2.00");
    EXPECT_EQ(r.created, "17.12.2026 09:30:15");

    // Writing again replaces the file: the check shows the new time.
    ASSERT_FALSE(CreateAdminKey(drive.path, install.path, created + 1.0).error);
    // The time is a double counted in days, so adding 1.0 moves the 17th to the 18th and keeps
    // 09:30:15.
    EXPECT_EQ(CheckAdminKey(drive.path, install.path).created, "18.12.2026 09:30:15");

    // The plain sum of version and creation time is not a valid check.
    TAdmAudit summed{2.0, created, 2.0 + created};
    // The length is right and the first two values are plausible, so the refusal has to come from
    // the third value.
    ASSERT_TRUE(WriteAdmAudit(summed, drive.path + "auidit.adm"));
    EXPECT_EQ(CheckAdminKey(drive.path, install.path).message, "Ошибка контрольной суммы!");
}

TEST(SetupAdminKey, DamagedWrongLengthAndForeignKeysAreRefused) {
    testsupport::TempFolder drive("adminkey-drive", testsupport::PathEnd::Slash);
    testsupport::TempFolder install("adminkey-install", testsupport::PathEnd::Slash);
    testsupport::TempFolder other("adminkey-other", testsupport::PathEnd::Slash);
    ASSERT_FALSE(CreateAdminKey(drive.path, install.path, 46000.5).error);
    const std::string good = readAll(drive.path + "auidit.adm");

    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    std::vector<Case> cases;
    // One offset for each field: 0 is in the version (0 to 7), 9 in the time (8 to 15) and 20 in
    // the check value (16 to 23). A single flipped bit leaves the length at 24, so the file is
    // read and then fails the check.
    for (std::size_t i : {0u, 9u, 20u}) {
        std::string flipped = good;
        flipped[i] = static_cast<char>(flipped[i] ^ 0x01);
        cases.push_back({"a flipped byte", flipped, "Ошибка контрольной суммы!"});
    }
    cases.push_back({"23 bytes", good.substr(0, 23), "Ошибка чтения файла аудита!"});
    // One byte too many is refused like one too few: the length must be exactly 24, not at least
    // 24.
    cases.push_back({"25 bytes", good + '\0', "Ошибка чтения файла аудита!"});
    cases.push_back({"empty", "", "Ошибка чтения файла аудита!"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeAll(drive.path + "auidit.adm", c.bytes);
        const AdminKeyResult r = CheckAdminKey(drive.path, install.path);
        EXPECT_TRUE(r.error);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.caption, "Ошибка");
        EXPECT_TRUE(r.version.empty());
    }

    // A reader leaves the record alone for a file of the wrong length.
    TAdmAudit rec{1.0, 2.0, 3.0};
    // The drive still holds the last case of the loop, the empty file.
    EXPECT_FALSE(ReadAdmAudit(rec, drive.path + "auidit.adm"));
    EXPECT_EQ(rec.Version, 1.0);

    // A key made by another installation does not verify here.
    writeAll(drive.path + "auidit.adm", good);
    // The other folder serves as both drive and installation, so the key matches the secret beside
    // it. Its creation time equals that of the first key, which leaves the secret as the
    // difference.
    ASSERT_FALSE(CreateAdminKey(other.path, other.path, 46000.5).error);
    EXPECT_EQ(CheckAdminKey(other.path, install.path).message, "Ошибка контрольной суммы!");
    // The counterpart of the line above: the restored key still verifies here, so making a key
    // elsewhere did not disturb this installation's secret.
    EXPECT_FALSE(CheckAdminKey(drive.path, install.path).error);

    // Missing file, missing drive.
    std::remove((drive.path + "auidit.adm").c_str());
    EXPECT_EQ(CheckAdminKey(drive.path, install.path).message, "Ошибка чтения файла аудита!");
    EXPECT_EQ(CheckAdminKey(drive.path + "nodrive/", install.path).message, "Диск не найден!");
    EXPECT_EQ(CreateAdminKey("", install.path, 46000.5).message, "Диск не найден!");
}

TEST(SetupAdminKey, RemovableDrivesComeFromTheMountTable) {
    testsupport::TempFolder sys("adminkey-sys", testsupport::PathEnd::Slash);
    // The flag is what the disk's "removable" file will hold: sda is fixed, sdb and mmcblk0 are
    // removable.
    for (auto [disk, flag] : {std::pair{"sda", "0"}, std::pair{"sdb", "1"}, std::pair{"mmcblk0", "1"}}) {
        ASSERT_EQ(::mkdir((sys.path + disk).c_str(), 0755), 0);
        writeAll(sys.path + disk + "/removable", std::string(flag) + "\n");
    }
    // sda1 drops out by its flag, proc is no disk, and sdc has no folder in the tree. Partitions
    // are traced to their disks: sdb1 to sdb, mmcblk0p1 to mmcblk0. The mount table writes a space
    // as \040, which has to come back as a space in the result.
    writeAll(sys.path + "mounts",
             "/dev/sda1 / ext4 rw 0 0\n"
             "proc /proc proc rw 0 0\n"
             "/dev/sdb1 /media/user/KEY\\040DISK vfat rw 0 0\n"
             "/dev/mmcblk0p1 /media/card vfat rw 0 0\n"
             "/dev/sdc1 /media/unknown vfat rw 0 0\n");
    EXPECT_EQ(ListRemovableDrives(sys.path + "mounts", sys.path),
              (std::vector<std::string>{"/media/user/KEY DISK/", "/media/card/"}));
    // A mount table that cannot be read gives an empty list.
    EXPECT_TRUE(ListRemovableDrives(sys.path + "nomounts", sys.path).empty());
}
