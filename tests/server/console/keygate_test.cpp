// The administrator key gate over temporary folders standing in for drives: a mount table and a
// block-device folder made by the test list them; the key files are written as the configurator
// writes them, under the secret of a temporary program folder.
#include "server/console/keygate.h"

#include "common/admkey.h"
#include "common/installkey.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testfakes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace kavox;
using kavox::console::AdminKeyPresent;
using kavox::console::AskAdminKey;
using kavox::console::KeyGateEnv;
using kavox::testsupport::PathEnd;
using kavox::testsupport::TempFolder;

void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string recordBytes(const TAdmAudit& rec) {
    return std::string(reinterpret_cast<const char*>(&rec), sizeof rec);
}

class KeyGate : public ::testing::Test {
protected:
    TempFolder program{"keygate-program", PathEnd::Slash};
    TempFolder sys{"keygate-sys", PathEnd::Slash};
    TempFolder drives{"keygate-drives", PathEnd::Slash};
    std::string secret;
    std::string mountLines;

    void SetUp() override { ASSERT_TRUE(EnsureSecret(program.path, secret)); }

    // A disk of the block-device folder with its removable flag.
    void disk(const std::string& name, int removable) {
        ASSERT_EQ(::mkdir((sys.path + name).c_str(), 0755), 0);
        writeAll(sys.path + name + "/removable", std::to_string(removable) + "\n");
    }
    // A drive: a folder mounted from device in the mount table (made unless `present` is false).
    std::string drive(const std::string& name, const std::string& device, bool present = true) {
        const std::string root = drives.path + name + "/";
        if (present) ::mkdir(root.c_str(), 0755);
        mountLines += device + " " + root + " vfat rw 0 0\n";
        writeAll(sys.path + "mounts", mountLines);
        return root;
    }
    KeyGateEnv env() const { return {{sys.path + "mounts", sys.path}, program.path}; }
    TAdmAudit validKey() const { return MakeAdmAudit(46000.25, secret); }
};

TEST_F(KeyGate, FindsAValidKeyAfterADriveWithAWrongCheck) {
    disk("sda", 0);
    disk("sdb", 1);
    disk("sdc", 1);
    writeAll(drive("system", "/dev/sda1") + kAdmAuditFile, recordBytes(validKey()));  // a fixed disk
    std::string forged = recordBytes(validKey());
    forged[20] = static_cast<char>(forged[20] ^ 0x01);  // one bit of the check value
    writeAll(drive("first", "/dev/sdb1") + kAdmAuditFile, forged);
    EXPECT_FALSE(AdminKeyPresent(env()));  // a key on a fixed disk does not count
    writeAll(drive("second", "/dev/sdc1") + kAdmAuditFile, recordBytes(validKey()));
    EXPECT_TRUE(AdminKeyPresent(env()));
}

TEST_F(KeyGate, RefusesWrongSizesWrongChecksAndOtherSecrets) {
    disk("sdb", 1);
    const std::string root = drive("key", "/dev/sdb1");
    const std::string file = root + kAdmAuditFile;
    const std::string good = recordBytes(validKey());

    writeAll(file, good);
    EXPECT_TRUE(AdminKeyPresent(env()));
    writeAll(file, good.substr(0, 23));
    EXPECT_FALSE(AdminKeyPresent(env()));
    writeAll(file, good + std::string(1, '\0'));
    EXPECT_FALSE(AdminKeyPresent(env()));

    TAdmAudit changed = validKey();
    changed.Created += 1.0;  // the check no longer matches the date
    writeAll(file, recordBytes(changed));
    EXPECT_FALSE(AdminKeyPresent(env()));

    // A key made under another installation's secret.
    writeAll(file, recordBytes(MakeAdmAudit(46000.25, std::string(32, 'x'))));
    EXPECT_FALSE(AdminKeyPresent(env()));

    // Without this installation's secret no key verifies.
    writeAll(file, good);
    ::unlink((program.path + kSecretFile).c_str());
    EXPECT_FALSE(AdminKeyPresent(env()));
}

TEST_F(KeyGate, NoDriveAndEmptySlots) {
    // No mount table at all, and a table without removable drives.
    EXPECT_FALSE(AdminKeyPresent(env()));
    disk("sda", 0);
    drive("system", "/dev/sda1");
    EXPECT_FALSE(AdminKeyPresent(env()));
    // A listed drive whose folder is gone (an empty card slot) is skipped; the next is examined.
    disk("mmcblk0", 1);
    disk("sdb", 1);
    drive("slot", "/dev/mmcblk0p1", false);
    writeAll(drive("key", "/dev/sdb1") + kAdmAuditFile, recordBytes(validKey()));
    EXPECT_TRUE(AdminKeyPresent(env()));
}

TEST_F(KeyGate, UsbDisksAndDesktopMountsAreDrives) {
    // A disk on a USB controller whose removable flag is 0 (many USB hard disks).
    const std::string controller = sys.path + "devices/pci0000:00/usb1/1-1/host6/block/";
    ASSERT_TRUE(std::filesystem::create_directories(controller + "sdd"));
    writeAll(controller + "sdd/removable", "0\n");
    ASSERT_EQ(::symlink((controller + "sdd").c_str(), (sys.path + "sdd").c_str()), 0);
    writeAll(drive("usb", "/dev/sdd1") + kAdmAuditFile, recordBytes(validKey()));
    EXPECT_EQ(ListKeyDrives({sys.path + "mounts", sys.path}), (std::vector<std::string>{drives.path + "usb/"}));
    EXPECT_TRUE(AdminKeyPresent(env()));

    writeAll(sys.path + "mounts",
             "/dev/sda1 / ext4 rw 0 0\n"
             "/dev/sdx1 /media/op/KEY\\040ONE vfat rw 0 0\n"
             "/dev/sdy1 /run/media/op/KEY2 vfat rw 0 0\n"
             "/dev/sdy1 /run/media/op/KEY2 vfat rw 0 0\n"
             "/dev/sdz1 /mnt/data ext4 rw 0 0\n");
    EXPECT_EQ(ListKeyDrives({sys.path + "mounts", sys.path}),
              (std::vector<std::string>{"/media/op/KEY ONE/", "/run/media/op/KEY2/"}));
}

TEST_F(KeyGate, PromptAsksFirstAndTellsWhenNoKeyIsFound) {
    const console::KeyPromptTexts texts{"Вставьте ключ администратора и нажмите OK.", "Предупреждение",
                                        "Ключ администратора не найден!", "Ошибка"};
    ScriptedPrompt prompt;
    SetPrompt(&prompt);
    disk("sdb", 1);
    const std::string file = drive("key", "/dev/sdb1") + kAdmAuditFile;

    // Cancel: no search, no further box.
    prompt.expect(texts.ask, PromptButton::Cancel, texts.askCaption);
    EXPECT_FALSE(AskAdminKey(texts, env()));
    // OK without a key: the failure box.
    prompt.expect(texts.ask, PromptButton::Ok, texts.askCaption)
        .expect(texts.notFound, PromptButton::Ok, texts.notFoundCaption);
    EXPECT_FALSE(AskAdminKey(texts, env()));
    // OK with a key: the action goes on.
    writeAll(file, recordBytes(validKey()));
    prompt.expect(texts.ask, PromptButton::Ok, texts.askCaption);
    EXPECT_TRUE(AskAdminKey(texts, env()));
    SetPrompt(nullptr);

    for (const auto& f : prompt.failures())
        ADD_FAILURE() << f;
    EXPECT_EQ(prompt.pending(), 0u);
    ASSERT_EQ(prompt.asked().size(), 4u);
    EXPECT_EQ(prompt.asked()[0].icon, PromptIcon::Question);
    EXPECT_EQ(prompt.asked()[0].buttons, kButtonsOkCancel);
    EXPECT_EQ(prompt.asked()[2].icon, PromptIcon::Error);
}

}  // namespace
