#include "server/integration/remotecommands.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>

#include "common/clock.h"

using namespace kavox;
using namespace kavox::integration;

namespace {

struct NoOutputs : journal::RecorderOutputs {
    void showPopup(const std::string&, const std::string&) override {}
    bool videoLinkConnected() const override { return false; }
    void sendVideoLine(const std::string&) override {}
    void queueDeviceBlock(const packet::Lines&) override {}
    void pushPacket(const packet::Lines&) override {}
};

class RemoteCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's tables.
        dir_ = std::filesystem::temp_directory_path() / ("journal_remote_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        ASSERT_TRUE(table_.open(dir_.string()));
        quota_.fill(0);
        quota_[1] = 125;
        // Table indexes start at 0 and command numbers at 1: Kanal[0].Bl[1].Iu[1] is reached with
        // num1=1, num2=2, num3=2. An output also needs its input to be present, Sd[4] for Iu[1]
        // and Sd[3] for Iu[0].
        auto& ch = tables_->DarvoSys->Kanal[0];
        ch.Present = true;
        ch.Bl[1].Present = true;
        ch.Bl[1].Sd[4].Present = true;  // input 5 belongs to output 2
        ch.Bl[1].Iu[1].Name = "Выход 2";
        ch.Bl[1].Iu[1].AutoOff = 4;     // one minute
        ch.Bl[1].Sd[3].Present = true;  // call input 4 with output 1
        ch.Bl[1].Sd[3].ConnectBlock = true;
        ch.Bl[1].Sd[3].Name = "Вызов";
        // For this device num3 selects the line and num2 the input or relay: num2=2 with type 11
        // takes InputName[1], and num2=1 with type 12 takes InputName[8], because the relay names
        // start at index 8.
        auto& pemo = tables_->KavoSys->Dev[1][kavox::tables::kPemoAddressIndex];
        pemo.Present = true;
        pemo.TordalFlag[1] = true;
        pemo.InputName[1] = "Шлагбаум";
        pemo.InputName[8] = "Реле 1";
    }
    void TearDown() override {
        table_.close();
        std::filesystem::remove_all(dir_);
    }
    int64_t run(int id, int type, int n1, int n2, int n3) {
        Request r;
        r.kind = Request::Kind::Command;
        r.commandId = id;
        r.type = type, r.num1 = n1, r.num2 = n2, r.num3 = n3;
        const int64_t before = table_.rowCount();
        runRemoteCommand(r, ctx_, kNow);
        return table_.rowCount() - before;
    }
    // Rows count from 1, so the row count is also the number of the newest row. The tests
    // dereference the result directly, so call it only after a command that added a row.
    std::optional<journal::ShiftRow> lastRow() { return table_.row(table_.rowCount()); }

    static constexpr double kNow = 46000.5;
    std::filesystem::path dir_;
    journal::ShiftTable table_;
    journal::JournalTexts texts_;
    journal::RecorderSettings settings_;
    // Declaration order matters from here on: lookup_ is built from *tables_, recorder_ from
    // lookup_, out_ and alarms_, and ctx_ from the tables, the recorder and the quota. Moving one
    // above something it uses would hand over an object not yet constructed.
    std::unique_ptr<kavox::tables::DeviceTables> tables_ = std::make_unique<kavox::tables::DeviceTables>();
    journal::TablesLookup lookup_{*tables_, [](int) { return 0; }, [] { return 0; }};
    NoOutputs out_;
    journal::AlarmTransferQueue alarms_;
    journal::Recorder recorder_{table_, nullptr, texts_, settings_, lookup_, out_, alarms_};
    std::array<int, kavox::tables::kKavoLines> quota_{};
    int gaugeMax_ = -1;
    RemoteCommandContext ctx_{*tables_, recorder_, "Петров", "Пётр", "(null)", &quota_,
                              [this](int m, int) { gaugeMax_ = m; }};
};

}  // namespace

TEST_F(RemoteCommandsTest, BlockOutputOnSetsRequestAndOffTime) {
    auto& out = tables_->DarvoSys->Kanal[0].Bl[1].Iu[1];
    EXPECT_EQ(run(101, 4, 1, 2, 2), 1);
    EXPECT_EQ(lastRow()->Type, 1001);
    EXPECT_EQ(lastRow()->Name, "Выход 2");
    EXPECT_EQ(lastRow()->OpFn, "Петров");
    EXPECT_EQ(out.Counter, 2);
    // Times are in days, so one minute is 60/86400. The tolerance of 1e-9 day is under a tenth of
    // a millisecond.
    EXPECT_NEAR(out.OffTime, kNow + 60.0 / 86400.0, 1e-9);
    // Cleared by hand so that the check after command 100 shows that switching off sets no new off
    // time.
    out.OffTime = 0;
    EXPECT_EQ(run(100, 4, 1, 2, 2), 1);
    EXPECT_EQ(lastRow()->Type, 1000);
    EXPECT_EQ(out.Counter, 1);
    EXPECT_EQ(out.OffTime, 0);
    // The call input's output records the call codes.
    EXPECT_EQ(run(101, 4, 1, 2, 1), 1);
    EXPECT_EQ(lastRow()->Type, 1005);
    EXPECT_EQ(lastRow()->Name, "Вызов");
}

TEST_F(RemoteCommandsTest, PreconditionsAndRangesDoNothing) {
    struct Case {
        int id, type, n1, n2, n3;
    };
    // Most cases change one number of the command 101, 4, 1, 2, 2, which does work in the test
    // above, so each shows a single condition being refused.
    const Case nothing[] = {
        {101, 4, 1, 2, 3},    // input 6 not present
        {101, 4, 1, 3, 2},    // block not present
        {101, 4, 0, 2, 2},    // channel out of range
        {101, 4, 5, 2, 2},    // channel out of range
        {101, 4, 1, 2, 4},    // output out of range
        {101, 43, 1, 2, 2},   // version 2 block not present
        {101, 12, 0, 1, 3},   // Pemo-IP line 3 not present
        {101, 11, 0, 1, 2},   // Pemo-IP input 1 drives no barrier
        {143, 3, 1, 2, 2},    // input 2 is no call input
        {143, 3, 1, 2, 7},    // call inputs are 4..6
        {146, 3, 1, 2, 4},    // no call in progress (Last[0] != 1)
        {101, 99, 1, 2, 2},   // type not in the table
    };
    for (const auto& c : nothing) EXPECT_EQ(run(c.id, c.type, c.n1, c.n2, c.n3), 0) << c.id << "/" << c.type;
    // Iu[2] is the output named by the first case. Its counter is checked too, since a request
    // could be set without any row being recorded.
    EXPECT_EQ(tables_->DarvoSys->Kanal[0].Bl[1].Iu[2].Counter, 0);
}

TEST_F(RemoteCommandsTest, PemoBarrierAndCallCommands) {
    auto& pemo = tables_->KavoSys->Dev[1][kavox::tables::kPemoAddressIndex];
    EXPECT_EQ(run(100, 11, 0, 2, 2), 1);
    EXPECT_EQ(lastRow()->Type, 1003);
    EXPECT_EQ(lastRow()->Name, "Шлагбаум");
    // The index is 8 plus num2 minus 1, here 9. Command 100 leaves 101 at the barrier, while the
    // relay below gets 101 from command 101.
    EXPECT_EQ(pemo.SwitchRequest[9], 101);  // driven in the opposite sense
    EXPECT_EQ(pemo.Command, 35);
    EXPECT_EQ(pemo.CommandRepeat, 3);
    EXPECT_EQ(pemo.ElemCountdown[1], 125);
    // gaugeMax_ starts at -1, so 125 also proves that the callback ran.
    EXPECT_EQ(gaugeMax_, 125);
    EXPECT_EQ(run(101, 12, 0, 1, 2), 1);
    EXPECT_EQ(lastRow()->Type, 1001);
    EXPECT_EQ(pemo.SwitchRequest[8], 101);
    // Call start on call input 4, then its end once the output reports the call.
    auto& out1 = tables_->DarvoSys->Kanal[0].Bl[1].Iu[0];
    EXPECT_EQ(run(143, 3, 1, 2, 4), 1);
    EXPECT_EQ(lastRow()->Type, 1143);
    EXPECT_EQ(out1.Counter, 2);
    // Plays the part of the device reporting the call. With Last[0] at 1 the two commands swap
    // roles: 143 is refused because a call is already running, and 146, refused while it was 0,
    // now ends the call.
    out1.Last[0] = 1;
    EXPECT_EQ(run(143, 3, 1, 2, 4), 0);
    EXPECT_EQ(run(146, 3, 1, 2, 4), 1);
    EXPECT_EQ(lastRow()->Type, 1146);
    EXPECT_EQ(out1.Counter, 1);
}
