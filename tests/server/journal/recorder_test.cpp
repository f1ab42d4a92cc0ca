// The recorder family against a real SQLite shift table and the test MariaDB.
#include "server/journal/recorder.h"
#include "tests/support/testfakes.h"

#include <gtest/gtest.h>

#include <QXmlStreamReader>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "common/clock.h"
#include "common/datetime.h"
#include "common/db/mysqlconn.h"
#include "common/db/eventsschema.h"
#include "common/prompt.h"
#include "server/tables/tables.h"
#include "tests/support/testdates.h"
#include "tests/common/db/testdb.h"

using namespace kavox;
using namespace kavox::journal;

namespace {

double at(int y, int mo, int d, int h, int mi, int s) { return testsupport::dateTime(y, mo, d, h, mi, s); }

struct RecordingOutputs : RecorderOutputs {
    std::vector<std::pair<std::string, std::string>> popups;
    std::vector<std::string> videoLines;
    std::vector<packet::Lines> blocks, pushed;
    std::optional<UnprocessedCounts> counts;
    bool videoClient = true;
    void showPopup(const std::string& n, const std::string& t) override { popups.emplace_back(n, t); }
    void showUnprocessed(const std::optional<UnprocessedCounts>& c) override { counts = c; }
    bool videoLinkConnected() const override { return videoClient; }
    void sendVideoLine(const std::string& l) override { videoLines.push_back(l); }
    void queueDeviceBlock(const packet::Lines& b) override { blocks.push_back(b); }
    void pushPacket(const packet::Lines& p) override { pushed.push_back(p); }
};

// The attribute values of the device and state elements of a block, parsed as XML.
struct ParsedBlock {
    bool wellFormed = false;
    std::map<std::string, std::string> device, state;
};
ParsedBlock parse(const packet::Lines& block) {
    ParsedBlock p;
    QXmlStreamReader r(QString::fromStdString(packet::joinLines(packet::eventsAndStatesPacket(block))));
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && (r.name() == u"device" || r.name() == u"state")) {
            auto& m = r.name() == u"device" ? p.device : p.state;
            for (const auto& a : r.attributes()) m[a.name().toString().toStdString()] = a.value().toString().toStdString();
        }
    }
    p.wellFormed = !r.hasError();
    return p;
}

const std::string kOddName = "O'Neil \"Б\" & <x>";  // 16 characters

class RecorderTest : public db::testing::MySqlTest {
protected:
    void SetUp() override {
        MySqlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        SetClock(&clock_);
        SetPrompt(&prompt_);
        dir_ = std::filesystem::temp_directory_path() / ("journal_rec_" + std::to_string(::getpid()) + "_" + scratchDb());
        std::filesystem::create_directories(dir_);
        ASSERT_TRUE(table_.open(dir_.string()));
        ASSERT_EQ(mysql_.connect(params()), 0u) << mysql_.errorText();
        ASSERT_TRUE(mysql_.execute(*createEventsTableSql(scratchDb()))) << mysql_.errorText();
        settings_.MySqlUse = 1;
        settings_.MySqlDbName = scratchDb();
        settings_.LomarMtvUse = true;
        settings_.IntegrationUse = true;
        settings_.PindarUse = true;
        settings_.ReasonRequired = true;
        // One block-line input: channel 1, block 5, input 2; a call input 4 with its output 1.
        auto& bl = tables_->DarvoSys->Kanal[0].Bl[4];
        bl.Sd[1].NodeIndex = 7;
        bl.Sd[1].Controlled = true;
        bl.Sd[1].Lat = 55.75;
        bl.Sd[1].Lon = 37.5;
        bl.Sd[1].Description = "Периметр \"север\"";
        bl.Sd[1].PindarKk = 12;
        bl.Sd[1].PindarNn = 3;
        bl.Sd[3].Controlled = true;
        bl.Sd[3].ConnectBlock = true;
        bl.Sd[3].State = 20;
        bl.Iu[0].State = 1;
        // A Kavo sensor on line 2 at address 3, not under control.
        tables_->KavoSys->Dev[1][2].NodeIndex[0] = 9;
        tables_->KavoSys->Dev[1][2].Controlled[0] = false;
        // UDP line 4 and its device 6.
        tables_->Kavo2Sys->Line[4].Host = "10.1.2.3";
        tables_->Kavo2Sys->Line[4].Port = 950;
        tables_->Kavo2Sys->Line[4].Dev[6].Inputs.resize(8);
        tables_->Kavo2Sys->Line[4].Dev[6].Inputs[0].NodeIndex = 11;
        recorder_ = std::make_unique<Recorder>(table_, &mysql_, texts_, settings_, lookup_, out_, alarms_);
        ASSERT_TRUE(recorder_->initNextEventNum());
        EXPECT_EQ(recorder_->NextEventNum, 1);
        clock_.setNow(at(2024, 3, 7, 9, 5, 4));
    }
    void TearDown() override {
        SetClock(nullptr);
        SetPrompt(nullptr);
        recorder_.reset();
        table_.close();
        mysql_.close();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        MySqlTest::TearDown();
    }

    EventArgs event(int code, int type, int n1, int n2, int n3, const std::string& name) {
        EventArgs a;
        a.code = code;
        a.devType = type;
        a.num1 = n1, a.num2 = n2, a.num3 = n3;
        a.name = name;
        a.opFn = "Иванов";
        a.opN1 = "Иван";
        a.opN2 = "Иванович";
        a.outType = 2;
        return a;
    }
    std::vector<std::vector<db::MySqlValue>> mysqlRows() {
        db::MySql reader;
        EXPECT_EQ(reader.connect(params()), 0u);
        db::MySqlResult r;
        EXPECT_TRUE(reader.query("SELECT * FROM events ORDER BY event_num", r)) << reader.errorText();
        return r.rows;
    }

    FakeClock clock_;
    ScriptedPrompt prompt_{ScriptedPrompt::OnUnexpected::Record};
    std::filesystem::path dir_;
    ShiftTable table_;
    db::MySql mysql_;
    JournalTexts texts_;
    RecorderSettings settings_;
    std::unique_ptr<kavox::tables::DeviceTables> tables_ = std::make_unique<kavox::tables::DeviceTables>();
    TablesLookup lookup_{*tables_, [](int id) { return id == 7 ? 2 : 1; }, [] { return 20; }};
    RecordingOutputs out_;
    AlarmTransferQueue alarms_;
    std::unique_ptr<Recorder> recorder_;
};

}  // namespace

TEST_F(RecorderTest, AddEventWritesEveryOutputInOrderWithExactValues) {
    auto a = event(20, 3, 1, 5, 2, kOddName);
    a.popup = true;
    recorder_->AddEvent(a);

    // 1. Local row.
    ASSERT_EQ(table_.rowCount(), 1);
    const ShiftRow row = *table_.row(1);
    EXPECT_EQ(row.Type, 20);
    EXPECT_EQ(row.Name, kOddName);
    EXPECT_DOUBLE_EQ(row.Dt, at(2024, 3, 7, 9, 5, 4));
    EXPECT_FALSE(row.Comment.has_value());
    EXPECT_EQ(row.OpN2, "Иванович");
    ASSERT_TRUE(out_.counts.has_value());
    EXPECT_EQ(out_.counts->reasons, 1);
    // 2. Pop-up.
    ASSERT_EQ(out_.popups.size(), 1u);
    EXPECT_EQ(out_.popups[0], std::make_pair(kOddName, std::string("Тревога - СРАБОТКА")));
    // 3. MySQL row, all 18 columns.
    const auto rows = mysqlRows();
    ASSERT_EQ(rows.size(), 1u);
    const std::vector<db::MySqlValue> expected = {
        "1", "2024-03-07 09:05:04", "20", "Тревога - СРАБОТКА", "3", "1", "5", "2", kOddName, "", "",
        "Иванов", "Иван", "Иванович", "", "", "", "2"};
    EXPECT_EQ(rows[0], expected);
    EXPECT_EQ(recorder_->NextEventNum, 2);
    // 4. Video-link line.
    ASSERT_EQ(out_.videoLines.size(), 1u);
    EXPECT_EQ(out_.videoLines[0], "[start] 07.03.2024 9:05:04 20 \"" + kOddName + "\" 3 1 5 2  [stop]");
    // 5. Device block: well-formed, the name intact.
    ASSERT_EQ(out_.blocks.size(), 1u);
    const ParsedBlock p = parse(out_.blocks[0]);
    ASSERT_TRUE(p.wellFormed);
    EXPECT_EQ(p.device.at("name"), kOddName);
    EXPECT_EQ(p.device.at("id"), "7");
    EXPECT_EQ(p.device.at("level"), "2");
    EXPECT_EQ(p.device.at("lat"), "55.75000000");
    EXPECT_EQ(p.device.at("description"), "Периметр \"север\"");
    EXPECT_EQ(p.state.at("id"), "20");
    EXPECT_EQ(p.state.at("datetime"), "2024-03-07 09:05:04");
    // 6. Alarm-transfer line.
    ASSERT_EQ(alarms_.size(), 1u);
    EXPECT_EQ(alarms_.front(), "12,3,0,010502,07032024,090504,0.0,0.0,40");
    EXPECT_EQ(prompt_.asked().size(), 0u);
}

TEST_F(RecorderTest, ShiftTableThatCannotStoreTheRowLosesNoOtherOutput) {
    // The shift table is gone (a new shift that could not create its file): the event still goes
    // everywhere else, and the recorder does not throw into its caller.
    table_.close();
    auto a = event(20, 3, 1, 5, 2, kOddName);
    a.popup = true;
    ASSERT_NO_THROW(recorder_->AddEvent(a));
    ASSERT_EQ(out_.popups.size(), 1u);
    EXPECT_EQ(out_.popups[0], std::make_pair(kOddName, std::string("Тревога - СРАБОТКА")));
    const auto rows = mysqlRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][2], db::MySqlValue("20"));
    EXPECT_EQ(rows[0][8], db::MySqlValue(kOddName));
    EXPECT_EQ(out_.videoLines.size(), 1u);
    ASSERT_EQ(out_.blocks.size(), 1u);
    EXPECT_EQ(parse(out_.blocks[0]).state.at("id"), "20");
    EXPECT_EQ(alarms_.size(), 1u);
    // Rows of a poll pass, and their flush at its end, neither.
    ASSERT_NO_THROW(recorder_->AddUdpEvent(event(1, 77, 4, 6, 1, "Вход"), 4));
    ASSERT_NO_THROW(recorder_->flushAndCount());
    EXPECT_EQ(mysqlRows().size(), 2u);
    EXPECT_EQ(out_.blocks.size(), 2u);
}

TEST_F(RecorderTest, PassRowsKeepTheirPlaceBeforeAnEventRecordedDuringThePass) {
    // A reaction's event in the middle of a pass: the pass's rows so far go to the shift table
    // first, the rest at the end of the pass; MySQL gets the single row at once and the pass's
    // rows in one insert, each under the number it was given.
    std::string tuples = recorder_->AddEventValues(event(1, 111, 3, 1, 2, "Первый"));
    recorder_->AddEvent(event(20, 3, 1, 1, 1, "Реакция"));
    tuples += recorder_->AddEventValues(event(10, 111, 3, 1, 3, "Третий"));
    EXPECT_EQ(table_.rowCount(), 2);
    recorder_->finishPass(tuples);
    const auto stored = table_.rows();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].Name, "Первый");
    EXPECT_EQ(stored[1].Name, "Реакция");
    EXPECT_EQ(stored[2].Name, "Третий");
    const auto rows = mysqlRows();
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(*rows[i][0], std::to_string(i + 1));
        EXPECT_EQ(*rows[i][8], stored[i].Name);
    }
    // The counters see every row once the pass has ended.
    const auto c = table_.countUnprocessed(true, true);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->reasons, 2);  // 20 and 10 are comment-bound; 1 is not
    EXPECT_EQ(c->measures, 2);
}

TEST_F(RecorderTest, VariantsMakeTheirOwnOutputs) {
    // AddEventAt: 904 dated with the given time, short device line.
    const double yesterday = at(2024, 3, 6, 23, 59, 0);
    recorder_->AddEventAt(event(904, 0, 0, 0, 0, "Модуль"), yesterday);
    EXPECT_DOUBLE_EQ(table_.row(1)->Dt, yesterday);
    EXPECT_EQ(out_.blocks.back()[0], "<device id=\"0\" level=\"1\" type=\"0\" num1=\"0\" num2=\"0\" num3=\"0\" name=\"Модуль\">");
    EXPECT_EQ(out_.blocks.back()[2], "<state id=\"904\" datetime=\"2024-03-06 23:59:00\" name=\"Аварийное завершение работы пр\"/>");
    recorder_->AddEventAt(event(900, 0, 0, 0, 0, "Модуль"), yesterday);
    EXPECT_DOUBLE_EQ(table_.row(2)->Dt, at(2024, 3, 7, 9, 5, 4));
    {
        const auto rows = mysqlRows();
        ASSERT_EQ(rows.size(), 2u);
        const std::vector<db::MySqlValue> r904 = {"1", "2024-03-06 23:59:00", "904", "Аварийное завершение работы пр",
                                                  "0", "0", "0", "0", "Модуль", "", "", "Иванов", "Иван", "Иванович",
                                                  "", "", "", "2"};
        EXPECT_EQ(rows[0], r904);
        EXPECT_EQ(*rows[1][1], "2024-03-07 09:05:04");
        ASSERT_EQ(out_.videoLines.size(), 2u);
        EXPECT_EQ(out_.videoLines[0], "[start] 06.03.2024 23:59:00 904 \"Модуль\" 0 0 0 0  [stop]");
    }

    // AddEventValues: the tuple for the batch, numbers taken at once; one insert for two rows.
    std::string tuples = recorder_->AddEventValues(event(1, 111, 3, 1, 2, "Датчик"));
    tuples += recorder_->AddEventValues(event(10, 111, 3, 1, 2, "Датчик"));
    EXPECT_EQ(recorder_->NextEventNum, 5);
    EXPECT_EQ(tuples.back(), ',');
    EXPECT_EQ(table_.rowCount(), 2);  // the pass's rows are written at its end
    EXPECT_NE(out_.blocks.back()[0].find("type=\"99\""), std::string::npos);
    EXPECT_EQ(out_.videoLines.size(), 4u);
    EXPECT_EQ(out_.videoLines.back(), "[start] 07.03.2024 9:05:04 10 \"Датчик\" 111 3 1 2  [stop]");
    recorder_->finishPass(tuples);
    EXPECT_EQ(table_.rowCount(), 4);
    auto rows = mysqlRows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(*rows[3][0], "4");
    EXPECT_EQ(*rows[3][4], "111");  // stored type stays 111

    // AddUdpEvent: its own line's address and port, and a MySQL row like every other event.
    const std::size_t lines = out_.videoLines.size();
    EXPECT_EQ(recorder_->AddUdpEvent(event(20, 1, 6, 0, 0, "UDP"), 4), "");
    const ParsedBlock u = parse(out_.blocks.back());
    EXPECT_EQ(u.device.at("udp_adress"), "10.1.2.3");
    EXPECT_EQ(u.device.at("udp_port"), "950");
    EXPECT_EQ(u.device.at("id"), "11");
    EXPECT_EQ(out_.videoLines.size(), lines);
    EXPECT_EQ(mysqlRows().size(), 5u);

    // QueueEventXml: the block alone, with its own texts.
    const int64_t before = table_.rowCount();
    recorder_->QueueEventXml(event(15, 1, 1, 1, 1, "Q"));
    EXPECT_EQ(table_.rowCount(), before);
    EXPECT_EQ(parse(out_.blocks.back()).state.at("name"), "Перевод в режим \"Раб. с пультом\"");

    // AddEventPush: a whole packet at once, nothing queued.
    const std::size_t queued = out_.blocks.size();
    recorder_->AddEventPush(event(21, 3, 1, 5, 2, "P"));
    EXPECT_EQ(out_.blocks.size(), queued);
    ASSERT_EQ(out_.pushed.size(), 1u);
    EXPECT_EQ(out_.pushed[0].front(), "<KavoPlusPacket type=\"EventsAndStates\">");
    EXPECT_EQ(out_.pushed[0].size(), 9u);
    EXPECT_EQ(parse({out_.pushed[0].begin() + 2, out_.pushed[0].begin() + 7}).state.at("id"), "21");
    EXPECT_EQ(out_.videoLines.back(), "[start] 07.03.2024 9:05:04 21 \"P\" 3 1 5 2  [stop]");
    const auto rows6 = mysqlRows();
    ASSERT_EQ(rows6.size(), 6u);
    const std::vector<db::MySqlValue> pushRow = {"6", "2024-03-07 09:05:04", "21", "Тревога - ВСКРЫТИЕ", "3", "1", "5",
                                                 "2", "P", "", "", "Иванов", "Иван", "Иванович", "", "", "", "2"};
    EXPECT_EQ(rows6[5], pushRow);
}

TEST_F(RecorderTest, ControlOffCallRewriteNameWidthAndMySqlOff) {
    // Not under control: the block carries 136, the rows keep the real code.
    recorder_->AddEvent(event(20, 1, 3, 0, 2, "Датчик"));
    EXPECT_EQ(out_.blocks.back()[2], "<state id=\"136\" datetime=\"2024-03-07 09:05:04\" name=\"Контроль выкл\"/>");
    EXPECT_EQ(*mysqlRows().back()[2], "20");
    // A call input in state 20 with its output in state 1: 144 with the text of 20, no alarm line.
    alarms_ = {};
    recorder_->AddEvent(event(20, 3, 1, 5, 4, "Вызов"));
    EXPECT_EQ(out_.blocks.back()[2], "<state id=\"144\" datetime=\"2024-03-07 09:05:04\" name=\"Тревога - СРАБОТКА\"/>");
    EXPECT_TRUE(alarms_.empty());
    // A 30-character name: 25 in the rows and the video line, 30 in the block.
    const std::string name30 = "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭ";
    recorder_->AddEvent(event(1, 3, 1, 5, 2, name30));
    const std::string name25 = "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧ";
    EXPECT_EQ(table_.row(table_.rowCount())->Name, name25.substr(0, name25.size()) + "Ш");
    EXPECT_EQ(*mysqlRows().back()[8], name25 + "Ш");
    EXPECT_NE(out_.videoLines.back().find("\"" + name25 + "Ш\""), std::string::npos);
    EXPECT_EQ(parse(out_.blocks.back()).device.at("name"), name30);
    // MySQL configured off: no statement, no number, no tuple.
    settings_.MySqlUse = 0;
    const int next = recorder_->NextEventNum;
    recorder_->AddEvent(event(1, 3, 1, 5, 2, "x"));
    EXPECT_EQ(recorder_->AddEventValues(event(1, 3, 1, 5, 2, "x")), "");
    EXPECT_EQ(recorder_->NextEventNum, next);
    EXPECT_EQ(mysqlRows().size(), 3u);
}

TEST_F(RecorderTest, KilledConnectionIsReconnectedOnceThenASecondFailureSwitchesMySqlOff) {
    // A user of the recorder's own, so its rights can be taken away.
    db::MySql admin;
    ASSERT_EQ(admin.connect(server()), 0u);
    const std::string user = "rec_" + std::to_string(::getpid());
    const std::string account = admin.quote(user) + "@'127.0.0.1'";
    admin.execute("DROP USER IF EXISTS " + account);
    ASSERT_TRUE(admin.execute("CREATE USER " + account + " IDENTIFIED BY 'pw'")) << admin.errorText();
    ASSERT_TRUE(admin.execute("GRANT SELECT, INSERT ON " + *db::QuoteIdentifier(scratchDb()) + ".* TO " + account));
    db::MySqlParams p = params();
    p.host = "127.0.0.1";
    p.socket.clear();
    p.user = user;
    p.password = "pw";
    ASSERT_EQ(mysql_.connect(p), 0u) << mysql_.errorText();

    // The connection killed from outside: one reconnect, the retry succeeds, nothing is shown.
    ASSERT_TRUE(admin.execute("KILL " + std::to_string(mysql_.threadId())));
    recorder_->AddEvent(event(1, 3, 1, 5, 2, "a"));
    EXPECT_EQ(mysqlRows().size(), 1u);
    EXPECT_EQ(recorder_->NextEventNum, 2);
    EXPECT_EQ(settings_.MySqlUse, 1);
    EXPECT_TRUE(prompt_.asked().empty());

    // Rights taken away and the connection killed: the retry fails too.
    ASSERT_TRUE(admin.execute("REVOKE INSERT ON " + *db::QuoteIdentifier(scratchDb()) + ".* FROM " + account));
    ASSERT_TRUE(admin.execute("KILL " + std::to_string(mysql_.threadId())));
    recorder_->AddEvent(event(10, 3, 1, 5, 2, "b"));
    recorder_->AddEvent(event(20, 3, 1, 5, 2, "c"));
    recorder_->AddEventPush(event(21, 3, 1, 5, 2, "d"));
    EXPECT_EQ(settings_.MySqlUse, -1);
    ASSERT_EQ(prompt_.asked().size(), 1u);  // shown once
    const std::string& text = prompt_.asked()[0].text;
    EXPECT_EQ(text.rfind("Ошибка записи в таблицу EVENTS!\n Код ошибки:1142\n Cообщение:", 0), 0u) << text;
    EXPECT_EQ(recorder_->NextEventNum, 2);
    EXPECT_EQ(mysqlRows().size(), 1u);
    EXPECT_EQ(table_.rowCount(), 4);  // the local table got every row
    EXPECT_EQ(out_.blocks.size(), 3u);  // and the later steps still ran
    admin.execute("DROP USER IF EXISTS " + account);
}

TEST(ShiftTable, CreatedWhenMissingUsedWhenPresentAndCounted) {
    const auto dir = std::filesystem::temp_directory_path() / ("journal_shift_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        ShiftTable t;
        ASSERT_TRUE(t.open(dir.string()));
        EXPECT_FALSE(t.countUnprocessed(true, true).has_value());  // empty: counters unchanged
        ShiftRow r;
        r.Type = 906;  // counted with the alarm reset's codes
        t.append(r);
        r.Type = 1;  // not comment-bound
        t.append(r);
        r.Type = 20;
        r.Comment = "причина";
        t.append(r);
        r.Type = 21;
        r.Flag = true;  // acknowledged
        r.Comment.reset();
        t.append(r);
        const auto c = t.countUnprocessed(true, true);
        ASSERT_TRUE(c.has_value());
        EXPECT_EQ(c->reasons, 1);
        EXPECT_EQ(c->measures, 2);
        const auto d = counterDisplay(*t.countUnprocessed(false, true), false, true);
        EXPECT_FALSE(d.reasonVisible);
        EXPECT_EQ(d.reasonText, "");
        EXPECT_EQ(d.measureText, "2");
        // Rows appended without flush are kept when the table closes.
        t.append(r, false);
    }
    ShiftTable again;
    ASSERT_TRUE(again.open(dir.string()));
    EXPECT_EQ(again.rowCount(), 5);
    again.close();
    // A folder that cannot exist: the table cannot be created.
    ShiftTable bad;
    EXPECT_FALSE(bad.open((dir / "Today.Db" / "sub").string()));
    std::filesystem::remove_all(dir);
}

TEST(PopupPlacement, StepsDownAndRestartsNearTheBottom) {
    int top = 100 + 50;  // main top + 50 at start
    PopupPlace p = placePopup(0, 100, 1000, 600, 407, 153, top);
    EXPECT_EQ(p.left, 1000 - 407 - 50);
    EXPECT_EQ(p.top, 200);
    p = placePopup(0, 100, 1000, 600, 407, 153, top);
    EXPECT_EQ(p.top, 250);
    for (int i = 0; i < 5; ++i) p = placePopup(0, 100, 1000, 600, 407, 153, top);
    EXPECT_EQ(p.top, 150);  // 153 + 450 >= 600: back to top + 50
    EXPECT_EQ(top, 150);
}
