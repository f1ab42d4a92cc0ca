// The local shift table: the kept unprocessed counters against a full recount, and rows held in
// memory while another connection locks the file, written in order once it is free. SQLite files
// only (no database server).
#include "server/journal/recorder.h"
#include "tests/support/testfakes.h"
#include "server/journal/shifttable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "common/prompt.h"
#include "tests/server/journal/shiftfile.h"
#include "server/tables/tables.h"
#include "tests/support/tempfolder.h"

using namespace kavox;
using namespace kavox::journal;

namespace {

using OtherConnection = testsupport::ShiftFile;

ShiftRow rowOf(int type) {
    ShiftRow r;
    r.Type = type;
    r.Name = "Участок " + std::to_string(type);
    return r;
}

std::vector<int> heldTypes(const ShiftTable& t) {
    std::vector<int> out;
    for (const auto& r : t.held().rows()) out.push_back(r.Type);
    return out;
}

}  // namespace

TEST(HeldRows, KeepOrderAndDropTheOldestPastTheCapCountingThem) {
    HeldRows h;
    const int extra = 3;
    for (int i = 0; i < static_cast<int>(HeldRows::kMaxRows) + extra; ++i) h.push(rowOf(i));
    ASSERT_EQ(h.size(), HeldRows::kMaxRows);
    EXPECT_EQ(h.rows().front().Type, extra);
    EXPECT_EQ(h.rows().back().Type, static_cast<int>(HeldRows::kMaxRows) + extra - 1);
    for (std::size_t i = 1; i < h.size(); ++i) ASSERT_EQ(h.rows()[i].Type, h.rows()[i - 1].Type + 1);
    h.written();
    EXPECT_TRUE(h.empty());
    EXPECT_EQ(h.takeDropped(), static_cast<std::size_t>(extra));  // kept until taken
    EXPECT_EQ(h.takeDropped(), 0u);
}

TEST(ShiftTable, KeptCountersEqualAFullRecountOverRandomChanges) {
    testsupport::TempFolder dir("kavox-shift-counts");
    ShiftTable t;
    ASSERT_TRUE(t.open(dir.path));
    std::mt19937 rng(20240307);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // Comment-bound codes, codes the counters skip (906 among them) and plain ones.
    const int codes[] = {2, 6, 20, 27, 112, 901, 1004, 1, 3, 900, 902, 906, 1005};
    const std::vector<std::string> comments = {"", "причина", "меры приняты"};
    std::vector<std::string> log;
    for (int step = 0; step < 3000; ++step) {
        const int op = pick(100);
        auto& db = t.database();
        const int64_t rows = t.rowCount();
        const int64_t cnt = rows > 0 ? 1 + pick(static_cast<int>(rows) + 5) : 1;  // sometimes no such row
        if (op < 45) {
            ShiftRow r = rowOf(codes[pick(std::size(codes))]);
            if (pick(4) == 0) r.Comment = comments[pick(3)];
            if (pick(4) == 0) r.Comment2 = comments[pick(3)];
            r.Flag = pick(8) == 0;
            t.append(r, pick(3) != 0);
            log.push_back("append " + std::to_string(r.Type));
        } else if (op < 50) {
            t.flush();
            log.push_back("flush");
        } else if (op < 55) {
            // The alarm reset's acknowledgement.
            t.flush();
            db.exec("UPDATE Today SET Flag=1 WHERE Flag=0 AND Cnt % 3 = " + std::to_string(pick(3)));
            log.push_back("acknowledge");
        } else if (op < 75) {
            auto st = db.prepare(pick(2) ? "UPDATE Today SET Comment=? WHERE Cnt=?" : "UPDATE Today SET Comment2=? WHERE Cnt=?");
            if (pick(5) == 0)
                st.bindNull(1);
            else
                st.bindText(1, comments[pick(3)]);
            st.bindInt64(2, cnt);
            st.step();
            log.push_back("comment " + std::to_string(cnt));
        } else if (op < 82) {
            auto st = db.prepare(pick(2) ? "UPDATE Today SET Flag=? WHERE Cnt=?" : "UPDATE Today SET Type=? WHERE Cnt=?");
            st.bindInt64(1, pick(2) ? pick(2) : codes[pick(std::size(codes))]);
            st.bindInt64(2, cnt);
            st.step();
            log.push_back("flag/type " + std::to_string(cnt));
        } else if (op < 86) {
            auto st = db.prepare("DELETE FROM Today WHERE Cnt=?");
            st.bindInt64(1, cnt);
            st.step();
            log.push_back("delete " + std::to_string(cnt));
        } else if (op < 88) {
            t.close();
            ASSERT_TRUE(t.open(dir.path));
            log.push_back("reopen");
        } else if (op < 89) {
            // A new shift: the file made anew.
            t.close();
            for (const char* suffix : {"", "-wal", "-shm"}) std::remove((t.path() + suffix).c_str());
            ASSERT_TRUE(t.open(dir.path));
            log.push_back("new shift");
        } else {
            // An outage: rows held while another connection locks the file, written on release.
            t.flush();
            t.database().setBusyTimeout(0);
            OtherConnection other(t.path());
            ASSERT_TRUE(other.lock());
            const int n = 1 + pick(4);
            for (int i = 0; i < n; ++i) t.append(rowOf(codes[pick(std::size(codes))]), pick(2) != 0);
            ASSERT_TRUE(t.holding());
            UnprocessedCounts expected = other.recount();
            for (const auto& h : t.held().rows())
                if (isCommentBound(h.Type)) ++expected.reasons, ++expected.measures;
            const auto kept = t.countUnprocessed(true, true);
            ASSERT_TRUE(kept.has_value());
            ASSERT_EQ(kept->reasons, expected.reasons) << "while held, after " << log.size() << " steps";
            ASSERT_EQ(kept->measures, expected.measures);
            ASSERT_TRUE(other.release());
            ASSERT_TRUE(t.writeHeld());
            t.database().setBusyTimeout(ShiftTable::kBusyTimeoutMs);
            log.push_back("outage of " + std::to_string(n));
        }
        OtherConnection reader(t.path());
        const UnprocessedCounts full = reader.recount();
        const auto kept = t.countUnprocessed(true, true);
        if (t.rowCount() == 0) {
            ASSERT_FALSE(kept.has_value());
            continue;
        }
        ASSERT_TRUE(kept.has_value());
        // Rows of the open transaction are seen by the table's own connection only.
        if (!t.database().autocommit()) continue;
        ASSERT_EQ(kept->reasons, full.reasons) << "after " << log.back() << " at step " << step;
        ASSERT_EQ(kept->measures, full.measures) << "after " << log.back() << " at step " << step;
        const auto onlyMeasures = t.countUnprocessed(false, true);
        ASSERT_EQ(onlyMeasures->reasons, 0);
        ASSERT_EQ(onlyMeasures->measures, full.measures);
    }
}

TEST(ShiftTable, RowsHeldDuringALockAreWrittenInOrderOnTheNextAppendOrRetry) {
    testsupport::TempFolder dir("kavox-shift-held");
    ShiftTable t;
    ASSERT_TRUE(t.open(dir.path));
    t.append(rowOf(900));
    OtherConnection other(t.path());
    ASSERT_TRUE(other.lock());
    // Held: a flushed row, and rows of a poll pass with their flush.
    ShiftRow r = t.append(rowOf(20));
    EXPECT_EQ(r.Cnt, 0);
    EXPECT_TRUE(t.holding());
    EXPECT_NE(t.writeError().find("locked"), std::string::npos) << t.writeError();
    t.append(rowOf(1), false);
    t.append(rowOf(2), false);
    t.flush();
    EXPECT_EQ(heldTypes(t), (std::vector<int>{20, 1, 2}));
    EXPECT_FALSE(t.writeHeld());  // still locked
    // The retry when no new row comes.
    ASSERT_TRUE(other.release());
    EXPECT_TRUE(t.writeHeld());
    EXPECT_FALSE(t.holding());
    EXPECT_TRUE(t.writeError().empty());
    EXPECT_EQ(other.types(), (std::vector<int>{900, 20, 1, 2}));
    // The next row after a release takes the held ones along, before itself.
    ASSERT_TRUE(other.lock());
    t.append(rowOf(903));
    t.append(rowOf(21), false);
    ASSERT_TRUE(other.release());
    r = t.append(rowOf(901));
    EXPECT_GT(r.Cnt, 0);
    EXPECT_FALSE(t.holding());
    EXPECT_EQ(other.types(), (std::vector<int>{900, 20, 1, 2, 903, 21, 901}));
    // Rows still held at close are written by its last attempt when the file is free.
    ASSERT_TRUE(other.lock());
    t.append(rowOf(6));
    ASSERT_TRUE(other.release());
    t.close();
    EXPECT_EQ(other.types(), (std::vector<int>{900, 20, 1, 2, 903, 21, 901, 6}));
}

namespace {

struct QuietOutputs : RecorderOutputs {
    std::optional<UnprocessedCounts> counts;
    void showPopup(const std::string&, const std::string&) override {}
    void showUnprocessed(const std::optional<UnprocessedCounts>& c) override { counts = c; }
    bool videoLinkConnected() const override { return false; }
    void sendVideoLine(const std::string&) override {}
    void queueDeviceBlock(const packet::Lines&) override {}
    void pushPacket(const packet::Lines&) override {}
};

// A recorder without MySQL over a new shift table of its own.
struct OutageRig {
    explicit OutageRig(const std::string& name) : dir(name) { opened = t.open(dir.path); }
    testsupport::TempFolder dir;
    ShiftTable t;
    bool opened = false;
    JournalTexts texts;
    RecorderSettings settings;
    std::unique_ptr<kavox::tables::DeviceTables> tables = std::make_unique<kavox::tables::DeviceTables>();
    TablesLookup lookup{*tables, [](int) { return 0; }, [] { return 0; }};
    QuietOutputs out;
    AlarmTransferQueue alarms;
    Recorder rec{t, nullptr, texts, settings, lookup, out, alarms};
};

// One tick of the window's retry timer and the box event it posts.
void tick(Recorder& rec) {
    rec.retryHeldRows();
    rec.showWaitingBoxes();
}

}  // namespace

TEST(RecorderOutage, OneBoxAStatusTextUntilWrittenAndTheDroppedCountWhenWritingResumes) {
    OutageRig rig("kavox-shift-outage");
    ASSERT_TRUE(rig.opened);
    auto& t = rig.t;
    auto& rec = rig.rec;
    auto& out = rig.out;
    rig.settings.ReasonRequired = true;
    rec.dbTexts.caption = "Сервер";
    std::vector<std::string> status;
    rec.shiftTableStatus = [&](const std::string& s) { status.push_back(s); };
    ScriptedPrompt prompt(ScriptedPrompt::OnUnexpected::Record);
    SetPrompt(&prompt);

    EventArgs a;
    a.code = 900;
    rec.AddEvent(a);
    OtherConnection other(t.path());
    ASSERT_TRUE(other.lock());
    // Only the outage's first event waits for the lock; the others only try (10,000 waits of the
    // bound would outlast the test's time-out many times over).
    const int extra = 2;
    for (int i = 0; i < static_cast<int>(HeldRows::kMaxRows) + extra; ++i) {
        a.code = i % 2 ? 20 : 1;
        rec.AddEvent(a);
    }
    // No box inside the recorder; the status text at once, with the count of held rows.
    EXPECT_TRUE(prompt.asked().empty());
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.front(), shiftTableStatusText(1));
    EXPECT_EQ(status.back(), shiftTableStatusText(HeldRows::kMaxRows));
    // The held comment-bound rows are counted.
    ASSERT_TRUE(out.counts.has_value());
    EXPECT_EQ(out.counts->reasons, static_cast<int>(HeldRows::kMaxRows) / 2);
    // The timer's tick shows the box once, and again none while the lock lasts.
    tick(rec);
    tick(rec);
    ASSERT_EQ(prompt.asked().size(), 1u);
    const std::string& text = prompt.asked()[0].text;
    EXPECT_EQ(text.rfind("Не удаётся записать событие в локальный журнал смены\n" + t.path() + "\nПричина: ", 0), 0u)
        << text;
    EXPECT_NE(text.find("locked"), std::string::npos) << text;
    EXPECT_EQ(prompt.asked()[0].caption, "Сервер");
    // Free again: the tick writes the held rows in order without a new event, clears the status
    // text and reports the dropped rows.
    ASSERT_TRUE(other.release());
    tick(rec);
    EXPECT_FALSE(t.holding());
    EXPECT_EQ(status.back(), "");
    ASSERT_EQ(prompt.asked().size(), 2u);
    EXPECT_EQ(prompt.asked()[1].text, shiftTableDroppedText(t.path(), extra));
    const auto types = other.types();
    ASSERT_EQ(types.size(), HeldRows::kMaxRows + 1);
    EXPECT_EQ(types[0], 900);
    for (std::size_t i = 1; i < types.size(); ++i) ASSERT_EQ(types[i], (i - 1 + extra) % 2 ? 20 : 1) << i;
    EXPECT_EQ(out.counts->reasons, static_cast<int>(HeldRows::kMaxRows) / 2);
    // A second outage is told again.
    ASSERT_TRUE(other.lock());
    rec.AddEvent(a);
    ASSERT_TRUE(other.release());
    tick(rec);
    EXPECT_EQ(prompt.asked().size(), 3u);
    EXPECT_EQ(status.back(), "");
    SetPrompt(nullptr);
}

namespace {

// A box that stays open across timer ticks: the lock goes while it is open, and the window's
// retry timer ticks inside the box's event loop.
struct BoxWithTicks : Prompt {
    std::function<void()> whileOpen;
    std::vector<std::string> texts;
    int open = 0, deepest = 0;
    PromptButton ask(const PromptRequest& r) override {
        texts.push_back(r.text);
        ++open;
        deepest = std::max(deepest, open);
        if (whileOpen) std::exchange(whileOpen, nullptr)();
        --open;
        return PromptButton::Ok;
    }
};

}  // namespace

TEST(RecorderOutage, HeldRowsAreWrittenByTicksWhileTheBoxIsOpenAndBoxesNeverNest) {
    OutageRig rig("kavox-shift-outage-box");
    ASSERT_TRUE(rig.opened);
    auto& t = rig.t;
    auto& rec = rig.rec;
    BoxWithTicks box;
    SetPrompt(&box);
    auto other = std::make_unique<OtherConnection>(t.path());
    ASSERT_TRUE(other->lock());
    EventArgs a;
    a.code = 900;
    rec.AddEvent(a);
    EXPECT_TRUE(rec.needsRetry());
    box.whileOpen = [&] {
        // A second outage's box queued while the first is open waits for it to close.
        ASSERT_TRUE(other->release());
        tick(rec);
        EXPECT_FALSE(t.holding());
        ASSERT_TRUE(other->lock());
        a.code = 903;
        rec.AddEvent(a);
        tick(rec);
        EXPECT_EQ(box.texts.size(), 1u);
        ASSERT_TRUE(other->release());
        tick(rec);
    };
    tick(rec);
    EXPECT_EQ(box.deepest, 1);
    EXPECT_EQ(box.texts.size(), 2u);  // the second outage's box, after the first closed
    EXPECT_FALSE(rec.needsRetry());
    EXPECT_EQ(other->types(), (std::vector<int>{900, 903}));
    SetPrompt(nullptr);
}
