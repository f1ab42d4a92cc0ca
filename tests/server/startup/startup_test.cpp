// Start-up and shut-down logic without a window: edition, events structure, log-in check, stop
// signals, guard-tour marks written back, the alarm reset's acknowledgement of shift rows.
#include "common/kavoxini/kavoxini.h"
#include "tests/support/testfakes.h"
#include "server/startup/alarmreset.h"
#include "server/startup/bridgesetup.h"
#include "common/edition.h"
#include "server/startup/journalcheck.h"
#include "server/startup/login.h"
#include "server/startup/marktimes.h"
#include "common/stopsignals.h"
#include "server/startup/ulmenframe.h"

#include "common/clock.h"
#include "common/cp1251.h"
#include "common/inifile.h"
#include "common/myapi.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;
using namespace kavox::startup;

namespace {

// The base is asked for a path ending in a slash, so a file name can be appended to path directly,
// here and in the tests below.
struct TempDir : kavox::testsupport::TempFolder {
    TempDir() : TempFolder("kavox-startup", kavox::testsupport::PathEnd::Slash) {}
    // Opening the stream is what creates the file; nothing is written, so a marker file counts by
    // its name alone.
    void touch(const std::string& name) const { std::ofstream(path + name) << ""; }
};

// Each case pairs a program name with the marker files in its folder. Either source alone can
// select an edition, and when they disagree the edition tested later wins, whichever source named
// it: wardcore_ulmen with lomarmulmen.ver gives 2, and so does wardcore_lomarmulmen with
// ulmen.ver.
TEST(Edition, NameAndMarkerFilesInOrder) {
    struct Case {
        const char* name;
        std::vector<const char*> markers;
        int edition;
    };
    const Case cases[] = {
        {"wardcore", {}, 0},
        {"wardcore_ulmen", {}, 1},
        {"wardcore_Ulmen", {}, 0},  // case-sensitive
        {"wardcore", {"ulmen.ver"}, 1},
        {"wardcore_lomarmulmen", {}, 2},             // contains "ulmen" too
        {"wardcore_lomarmulmen", {"ulmen.ver"}, 2},  // the later test wins
        {"wardcore", {"lomarmulmen.ver"}, 2},
        {"wardcore_ulmen", {"lomarmulmen.ver"}, 2},
        {"wardcore", {"ulmen.ver", "lomarmulmen.ver"}, 2},
        {"wardcore_lomarmtv", {"lomarmtv.ver"}, 0},  // the server knows no Lomar-M-TV edition
    };
    for (const auto& c : cases) {
        // A new folder for each case, otherwise the markers of earlier cases would still be there
        // and decide the later ones.
        TempDir dir;
        for (const char* m : c.markers)
            dir.touch(m);
        EXPECT_EQ(kavox::DetectEdition(c.name, dir.path), c.edition) << c.name;
    }
    // The configurator knows the Lomar-M-TV edition too, tested last.
    const Case withTv[] = {
        {"wardsetup_lomarmtv", {}, 3},
        {"wardsetup", {"lomarmtv.ver"}, 3},
        {"wardsetup_lomarmtv", {"lomarmulmen.ver"}, 3},
        {"wardsetup_lomarmulmen", {}, 2},
    };
    for (const auto& c : withTv) {
        TempDir dir;
        for (const char* m : c.markers)
            dir.touch(m);
        // The third argument is what makes edition 3 reachable. Without it a lomarmtv name and
        // marker together gave 0 in the table above.
        EXPECT_EQ(kavox::DetectEdition(c.name, dir.path, kavox::EditionSet::WithLomarMTv), c.edition) << c.name;
    }
}

// The column list that the structure check accepts, in table order, each with its MySQL type code.
// The tests below alter copies by index, so a column inserted here shifts what they change: index
// 3 is event_name, 5 and 6 are dev_num1 and dev_num2, 9 is comment1.
std::vector<kavox::db::MySqlField> goodFields() {
    const std::pair<const char*, unsigned> cols[] = {{"event_num", 3},
                                                     {"event_dt", 12},
                                                     {"event_code", 3},
                                                     {"event_name", 253},
                                                     {"dev_type", 3},
                                                     {"dev_num1", 3},
                                                     {"dev_num2", 3},
                                                     {"dev_num3", 3},
                                                     {"dev_name", 253},
                                                     {"comment1", 253},
                                                     {"comment2", 253},
                                                     {"local_operator_fn", 253},
                                                     {"local_operator_n1", 253},
                                                     {"local_operator_n2", 253},
                                                     {"client_operator_fn", 253},
                                                     {"client_operator_n1", 253},
                                                     {"client_operator_n2", 253},
                                                     {"out_dev_type", 3}};
    std::vector<kavox::db::MySqlField> f;
    for (auto [n, t] : cols)
        f.push_back({n, t});
    return f;
}

// The comparison covers count, order, name and type. Each altered copy breaks one of these, so a
// check that dropped one of them would let its copy through.
TEST(EventsStructure, ExactColumnsOnly) {
    EXPECT_TRUE(EventsStructureMatches(goodFields()));
    auto extra = goodFields();
    extra.push_back({"extra", 3});
    auto missing = goodFields();
    missing.pop_back();
    auto renamed = goodFields();
    renamed[9].name = "Comment1";  // names compare case-sensitively
    auto retyped = goodFields();
    retyped[3].type = 252;  // TEXT instead of VARCHAR
    auto swapped = goodFields();
    // dev_num1 and dev_num2 have the same type, so only the order of the names gives this copy
    // away.
    std::swap(swapped[5], swapped[6]);
    for (const auto& f : {extra, missing, renamed, retyped, swapped})
        EXPECT_FALSE(EventsStructureMatches(f));
}

// No row needs to match event_num=0, because a result set describes its columns even when it is
// empty.
TEST(EventsStructure, QueryQuotesTheDatabaseName) {
    EXPECT_EQ(StructureQuery("kavo_db").value(), "SELECT * FROM `kavo_db`.events WHERE event_num=0");
    // A backtick inside the name is doubled, so it cannot close the quoting: the rest, "; DROP",
    // stays part of the identifier.
    EXPECT_EQ(StructureQuery("a`b; DROP").value(), "SELECT * FROM `a``b; DROP`.events WHERE event_num=0");
    // An empty name yields no query at all, so callers must test the result before using its
    // value.
    EXPECT_FALSE(StructureQuery("").has_value());
}

// The result is the 1-based position of the first empty argument, or 0 when all four are filled.
// Later gaps are not reported: with only the first and last given, the answer is 2, although the
// third is empty as well.
TEST(JournalSettings, MissingSettingInOrderAndConnectText) {
    EXPECT_EQ(FirstMissingDbSetting("", "", "", ""), 1);
    EXPECT_EQ(FirstMissingDbSetting("db", "", "", "p"), 2);
    EXPECT_EQ(FirstMissingDbSetting("db", "h", "", ""), 3);
    EXPECT_EQ(FirstMissingDbSetting("db", "h", "u", ""), 4);
    EXPECT_EQ(FirstMissingDbSetting("db", "h", "u", "p"), 0);
    EXPECT_EQ(ConnectFailureText("Ошибка соединения", "Код ошибки", 2003, "Cообщение", "refused"),
              "Ошибка соединения!\n Код ошибки:2003\n Cообщение:refused");
}

// Covers both halves of the log-in: LoginItems builds the list to offer, and CheckLogin takes an
// index into that list, not into Operators. The two must therefore keep the same filter and the
// same order.
TEST(Login, ItemsSortedAndPasswordChecked) {
    const std::string key = "Ab3$x9";
    kavox::operators::TSysOperatorList list;
    list.Enabled = true;
    // Passwords are stored scrambled with the installation key, computed over their CP1251 bytes,
    // while the log-in below passes the plain text. A check that scrambled the text in another
    // encoding would not match the Cyrillic password.
    auto put = [&](int i, const char* fn, const char* n1, const char* n2, const char* pw) {
        list.Operators[i] = {fn, n1, n2, kavox::ScramblePassword(kavox::text::toCp1251(pw), key)};
    };
    put(0, "Сидоров", "Пётр", "(null)", "секрет");
    put(1, "", "Никто", "Никакой", "x");  // no surname: not offered
    put(2, "Андреев", "Иван", "Ильич", "pw1");
    list.Count = 3;
    const auto items = LoginItems(list);
    // Slot 2 sorts ahead of slot 0, slot 1 is left out for want of a surname, and the "(null)"
    // stored as the last name part does not appear in the item.
    ASSERT_EQ(items, (std::vector<std::string>{"Андреев Иван Ильич", "Сидоров Пётр"}));

    LoggedOperator op{"old", "n1", "n2"};
    // Item 1 is the second offered line, which is slot 0 of Operators. Taken as a slot number, 1
    // would hit the entry without a surname.
    CheckLogin(list, {1, "секрет"}, key, op);
    EXPECT_EQ(op.fn, "Сидоров");
    EXPECT_EQ(op.n1, "Пётр");

    // Failures empty only the surname.
    const LoginChoice failures[] = {{0, "секрет"}, {1, "Секрет"}, {-1, "pw1"}, {5, "pw1"}};
    // In order: the password of the other operator, a password differing only in letter case, no
    // item chosen, and an index past the two offered items.
    for (const auto& c : failures) {
        LoggedOperator o{"x", "y", "z"};
        CheckLogin(list, c, key, o);
        // The empty surname is the mark of a failed log-in. The other name parts keep their former
        // values, so they must not be read as a sign of success.
        EXPECT_EQ(o.fn, "");
        EXPECT_EQ(o.n1, "y");
    }
    LoggedOperator o{"x", "y", "z"};
    CheckLogin(list, {0, "pw1"}, "", o);  // no installation key: nothing matches
    EXPECT_EQ(o.fn, "");
}

TEST(StopSignals, SignalBecomesReadableByte) {
    // Installation has to come before the signals are raised, since the default action of SIGTERM
    // and SIGINT would end the test process.
    const int fd = kavox::InstallStopSignals();
    ASSERT_GE(fd, 0);
    // A repeated installation hands back the same descriptor, so callers may ask for it again
    // without opening a second one.
    EXPECT_EQ(kavox::InstallStopSignals(), fd);
    // Empties whatever is already waiting, so that the count below covers just the two signals
    // raised here.
    kavox::DrainStopSignals(fd);
    ::raise(SIGTERM);
    ::raise(SIGINT);
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 1000), 1);
    // The drain returns how many signals had arrived, one for each raise, and leaves the
    // descriptor empty. The next call must then return 0 at once instead of blocking.
    EXPECT_EQ(kavox::DrainStopSignals(fd), 2);
    EXPECT_EQ(kavox::DrainStopSignals(fd), 0);
}

// Each tree node is written to the section named by its section number, not by its place in the
// tree. The file deliberately holds an Obj_2 that has no node, so position and number differ from
// there on.
TEST(MarkTimes, WrittenIntoEachObjectsOwnSection) {
    TempDir dir;
    const std::string path = dir.path + "kavox.ini";
    {
        std::ofstream f(path, std::ios::binary);
        f << "[PARAMS]\r\nPlanType=2\r\n[Obj_1]\r\nName=A\r\nMetka1Time_0=3\r\n[Obj_2]\r\nType=200\r\n"
             "[Obj_3]\r\nName=C\r\nKeep=me\r\n";
    }
    kavox::config::ObjectTreeModel tree;
    tree.append(-1, {});  // root, no section
    kavox::config::ObjNode a;
    a.section = 1;
    // The eight values are four pairs: element i goes to key Metka(i/2+1)Time_(i%2). Here 9 and 30
    // become Metka1Time_0 and Metka1Time_1, and for the other node element 7 becomes Metka4Time_1.
    a.obj.MarkTime = {9, 30, 0, 0, 0, 0, 0, 0};
    tree.append(0, a);
    kavox::config::ObjNode c;
    c.section = 3;  // Obj_2 was skipped by the loader
    c.obj.MarkTime = {1, 2, 3, 4, 5, 6, 7, 8};
    c.obj.MarkTolerance = {2, 15};
    tree.append(0, c);
    ASSERT_EQ(SaveMarkTimes(path, tree), 1);

    kavox::IniFile ini;
    ASSERT_TRUE(ini.load(path));
    EXPECT_EQ(ini.readInteger("Obj_1", "Metka1Time_0", -1), 9);
    EXPECT_EQ(ini.readInteger("Obj_1", "Metka1Time_1", -1), 30);
    // No MarkTolerance was set for this node, yet the key is written, with the value 1.
    EXPECT_EQ(ini.readInteger("Obj_1", "MetkaDopuskTime_1", -1), 1);
    // Obj_2 is in the file but not in the tree, so it gains no mark keys.
    EXPECT_FALSE(ini.valueExists("Obj_2", "Metka1Time_0"));
    EXPECT_EQ(ini.readInteger("Obj_3", "Metka4Time_1", -1), 8);
    EXPECT_EQ(ini.readInteger("Obj_3", "MetkaDopuskTime_0", -1), 2);
    EXPECT_EQ(ini.readString("Obj_3", "Keep", ""), "me");
    EXPECT_EQ(ini.readInteger("PARAMS", "PlanType", -1), 2);
    // The root node has no section, and saving must not invent one for it.
    EXPECT_FALSE(ini.sectionExists("Obj_0"));

    // A missing file gives 0 and is not created; the write-back only updates an existing
    // configuration.
    EXPECT_EQ(SaveMarkTimes(dir.path + "missing.ini", tree), 0);
    EXPECT_FALSE(fs::exists(dir.path + "missing.ini"));
}

// The write-back merges into the file as it is at close: a section that is gone (the file was
// cut, or edited while the server ran) is not added again, keys changed meanwhile are kept, an
// unchanged file is not rewritten, and a file that is no configuration is never touched.
TEST(MarkTimes, MergesIntoTheFileAsItIsAndAddsNoSection) {
    TempDir dir;
    const std::string path = dir.path + "kavox.ini";
    auto write = [&](const std::string& bytes) {
        // Binary mode keeps the line ends exactly as given, which the byte comparisons below
        // depend on.
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f << bytes;
    };
    auto read = [&] {
        std::string bytes;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a lambda that returns a string.
        EXPECT_TRUE(kavox::readFile(path, bytes));
        return bytes;
    };
    kavox::config::ObjectTreeModel tree;
    tree.append(-1, {});
    // The first mark value equals the section number, so a value read back shows which node it
    // came from.
    for (int n : {1, 2, 7}) {
        kavox::config::ObjNode node;
        node.section = n;
        node.obj.MarkTime = {n, 5, 0, 0, 0, 0, 0, 0};
        tree.append(0, node);
    }
    // Cut in the middle of Obj_2: Obj_7 is not there and must not appear.
    write("[PARAMS]\r\nPlanType=5\r\n[Obj_1]\r\nName=A\r\n[Obj_2]\r\nNa");
    // The result is 1 although Obj_7 had nowhere to go: a node without its section is passed over
    // and does not make the save fail.
    ASSERT_EQ(SaveMarkTimes(path, tree), 1);
    kavox::IniFile ini;
    ini.parse(read());
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"PARAMS", "Obj_1", "Obj_2"}));
    EXPECT_EQ(ini.readInteger("Obj_2", "Metka1Time_0", -1), 2);
    EXPECT_EQ(ini.readInteger("PARAMS", "PlanType", -1), 5);

    // Every mark already equal: the file keeps its bytes (comments included).
    std::string same = read() + "; a note of the installer\r\n";
    // The file already holds the marks from the save before, so the next save has nothing to
    // change. The added comment line would show up a rewrite that goes through the INI reader and
    // loses it.
    write(same);
    // 1 means the file is in order, not that it was written.
    ASSERT_EQ(SaveMarkTimes(path, tree), 1);
    EXPECT_EQ(read(), same);

    // Not configurations: left byte-identical.
    const std::string utf16("\xFF\xFE[\0P\0A\0R\0A\0M\0S\0]\0", 18);
    // The lengths are spelled out because these strings contain zero bytes, at which construction
    // from a plain literal would stop. The refusals cover UTF-16, a UTF-8 byte order mark, a zero
    // byte inside a key, text without a section, and an empty file.
    const std::string refused[] = {utf16, "\xEF\xBB\xBF[Obj_1]\r\nName=A\r\n", std::string("[Obj_1]\r\nN\0=1\r\n", 15),
                                   "no section here\r\nName=A\r\n", ""};
    for (const auto& bytes : refused) {
        write(bytes);
        EXPECT_EQ(SaveMarkTimes(path, tree), 0);
        EXPECT_EQ(read(), bytes);
    }
}

// An image is accepted when it has a complete section line and neither a byte order mark nor a
// zero byte. Comments, blank lines and spaces around the section are allowed, but a header cut off
// before its bracket, or split by a CR, is no section.
TEST(ConfigurationImage, RefusesWhatIsNoConfiguration) {
    struct Case {
        std::string bytes;
        bool ok;
    };
    const Case cases[] = {
        {"[PARAMS]\r\nA=1\r\n", true},
        {"; comment\r\n\r\n  [Obj_1]  \r\n", true},
        {"\xEF\xBB\xBF[PARAMS]\r\n", false},
        {std::string("\xFF\xFE[\0P\0]\0", 8), false},
        {std::string("\xFE\xFF\0[\0P\0]", 8), false},
        {std::string("[PARAMS]\r\nA=\0\r\n", 15), false},
        {"A=1\r\nB=2\r\n", false},
        {"[PARAMS", false},
        {"", false},
        // Lines end at CR or LF, as the INI reader ends them.
        {"; saved with CR line ends\r[PARAMS]\rA=1\r", true},
        {"[PAR\rAMS]\n", false},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(kavox::ini::IsConfigurationImage(c.bytes, &why), c.ok) << testing::PrintToString(c.bytes);
        // The reason is filled exactly when the image is refused, so it can be shown without a
        // second check.
        EXPECT_EQ(why.empty(), c.ok);
    }
}

// A row stays open only if its code is comment-bound and a comment required by the two switches is
// missing. The rows below cover these combinations, and an empty string counts as missing just as
// an absent value does.
TEST(AlarmReset, AcknowledgesAllButRowsMissingRequiredComments) {
    TempDir dir;
    kavox::journal::ShiftTable table;
    ASSERT_TRUE(table.open(dir.path));
    auto add = [&](int code, std::optional<std::string> reason, std::optional<std::string> measure) {
        kavox::journal::ShiftRow r;
        r.Type = code;
        r.Comment = std::move(reason);
        r.Comment2 = std::move(measure);
        // The row number assigned by the table identifies the row in the expectations below.
        return table.append(r).Cnt;
    };
    const auto plain = add(900, std::nullopt, std::nullopt);  // not comment-bound
    const auto bare = add(2, std::nullopt, std::nullopt);     // bound, no comments
    const auto reasoned = add(2, "причина", std::nullopt);    // bound, reason only
    const auto both = add(906, "причина", "мера");            // bound, both
    const auto empty = add(1005, "", "мера");                 // bound, empty reason

    struct Case {
        bool reason, measure;
        std::vector<int64_t> open;  // rows left unacknowledged
    };
    // With both comments required, bare lacks both, reasoned lacks the measure and empty lacks the
    // reason. The row plain never appears, since its code is not comment-bound.
    const Case cases[] = {
        {false, false, {}},
        {true, false, {bare, empty}},
        {false, true, {bare, reasoned}},
        {true, true, {bare, reasoned, empty}},
    };
    for (const auto& c : cases) {
        // Takes back the acknowledgements of the case before; without this, rows already flagged
        // would hide a wrong decision.
        table.database().exec("UPDATE Today SET Flag=0");
        // True means that rows were left open, so it reports remaining work and not success.
        EXPECT_EQ(AcknowledgeShiftRows(table, c.reason, c.measure), !c.open.empty());
        for (int64_t cnt : {plain, bare, reasoned, both, empty}) {
            const bool open = std::find(c.open.begin(), c.open.end(), cnt) != c.open.end();
            EXPECT_EQ(table.row(cnt)->Flag, !open) << "row " << cnt << " P1=" << c.reason << " P2=" << c.measure;
        }
    }
    table.close();
    // On a closed table the answer is also false, so false alone does not prove that the rows were
    // acknowledged.
    EXPECT_FALSE(AcknowledgeShiftRows(table, true, true));
}

}  // namespace

namespace {

// A bridge library stand-in: devices by index with an identifier, scripted failures, and a log
// of the set-up calls.
class FakeBridge : public kavox::startup::BridgeCalls {
public:
    struct Device {
        std::array<unsigned char, 8> id{};
        int failingIdQueries = 0;  // identity queries that fail before one succeeds
    };
    // Counts the query before deciding its outcome, so failed ones are counted too. An unknown
    // index returns 2, a scripted failure returns 4 and uses up one of the remaining failures, and
    // success fills eight bytes, which the caller's buffer must hold.
    int GetDeviceID(int index, unsigned char* buffer) override {
        ++idQueries;
        auto it = devices.find(index);
        if (it == devices.end()) return 2;
        if (it->second.failingIdQueries > 0) {
            --it->second.failingIdQueries;
            return 4;
        }
        std::copy(it->second.id.begin(), it->second.id.end(), buffer);
        return 0;
    }
    int SetUartMasterRate(int index, unsigned char channel, unsigned char rate) override {
        // Logged before the result is chosen, so a failing call appears in the log as well.
        calls.push_back("rate " + std::to_string(index) + " " + std::to_string(channel) + " " + std::to_string(rate));
        return channel == failRateOn ? 3 : 0;
    }
    // Start-up exchanges nothing on the channels.
    int SendPacket(int, unsigned char, unsigned char, const unsigned char*) override { return 4; }
    int GetShortInputBuffer(int, unsigned char, unsigned char*) override { return 3; }
    int GetLargeInputBuffer(int, unsigned char, int, unsigned char*) override { return 4; }
    int SetUartMasterTimeout(int index, unsigned char channel, unsigned short timeout) override {
        calls.push_back("timeout " + std::to_string(index) + " " + std::to_string(channel) + " " +
                        std::to_string(timeout));
        return 0;
    }
    int SaveUartSettings(int index) override {
        calls.push_back("save " + std::to_string(index));
        return 0;
    }
    std::map<int, Device> devices;
    int idQueries = 0;
    // The channel whose rate call fails with code 3. Set-up numbers its channels from 1, so the
    // initial 0 makes none fail.
    unsigned char failRateOn = 0;
    std::vector<std::string> calls;
};

// The identity is the last five of the eight bytes, as two-digit hex separated by spaces: the
// leading 1, 2, 3 of device 0 are dropped and 0x0E prints as 0E.
TEST(Bridge, SearchFindsTheDeviceWithTheConfiguredIdentity) {
    kavox::FakeClock clock;
    kavox::SetClock(&clock);
    FakeBridge bridge;
    bridge.devices[0].id = {1, 2, 3, 0xAA, 0xBB, 0xCC, 0xDD, 0x0E};
    bridge.devices[2].id = {0, 0, 0, 0x12, 0x34, 0x56, 0x78, 0x9A};
    bridge.devices[2].failingIdQueries = 2;  // answers at the third query
    EXPECT_EQ(BridgeIdentity(bridge.devices[0].id.data()), "AA BB CC DD 0E");
    EXPECT_EQ(FindBridge(bridge, "12 34 56 78 9A"), 2);
    // Device 0 once (other identity), device 1 three times (missing), device 2 three times.
    EXPECT_EQ(bridge.idQueries, 7);
    EXPECT_EQ(clock.tickMs(), 700u);  // a 100 ms pause before every query

    // Three failures use up the three queries each index is given, so the search ends with -1
    // instead of an index.
    bridge.devices[2].failingIdQueries = 3;  // never answers within its three queries
    EXPECT_EQ(FindBridge(bridge, "12 34 56 78 9A"), -1);
    // The fake clock is a local object, so it must be unregistered before it goes out of scope.
    kavox::SetClock(nullptr);
}

TEST(Bridge, SetUpStopsAtTheFirstFailureAndSavesOnlyWhenAllSucceeded) {
    FakeBridge ok;
    EXPECT_EQ(SetUpBridge(ok, 1, 48, 100), 0);
    // Four channels with a rate and a time-out call each, then one save: 4 * 2 + 1 = 9. The speed
    // 48 reaches the bridge as rate 50, while the time-out is passed on unchanged.
    ASSERT_EQ(ok.calls.size(), 9u);
    EXPECT_EQ(ok.calls[0], "rate 1 1 50");
    EXPECT_EQ(ok.calls[1], "timeout 1 1 100");
    EXPECT_EQ(ok.calls[7], "timeout 1 4 100");
    EXPECT_EQ(ok.calls[8], "save 1");

    FakeBridge failing;
    failing.failRateOn = 3;
    // The bridge's own code is returned unchanged, so the caller can turn it into text with
    // BridgeResultText.
    EXPECT_EQ(SetUpBridge(failing, 0, 48, 100), 3);
    EXPECT_EQ(failing.calls.size(), 5u);  // channels 1, 2 and the rate of channel 3; no save
    EXPECT_EQ(BridgeResultText(3), "Внутренняя ошибка Nuvik-U485. Код = 3");
    EXPECT_EQ(BridgeResultText(5), "Неизвестная ошибка. Код = 5");

    // Speed 48 and time-out 100: 100000 Bd, gauge 470 / 2 = 235 divided among the channels.
    EXPECT_EQ(BridgeStatusText("12 34 56 78 9A", 48, 100),
              "Устройство: 12 34 56 78 9A  Скорость: 100000  Таймаут: 100");
    // 235 / 2 is cut to 117 by integer division.
    EXPECT_EQ(BridgeGaugeMax(100, 2), 117);
    // Zero channels must not divide; the undivided 235 comes back.
    EXPECT_EQ(BridgeGaugeMax(100, 0), 235);
    // A time-out of 20 leaves the full 470, without the halving seen at 100.
    EXPECT_EQ(BridgeGaugeMax(20, 1), 470);
}

}  // namespace

namespace {

// Blocks count from 1 but are stored from index 0, hence b - 1.
TEST(UlmenFrame, PresentBlocksBecomeChannelBits) {
    kavox::tables::TDarvoSys darvo;
    darvo.Kanal[1].Present = true;
    for (int b : {1, 2, 9})
        darvo.Kanal[1].Bl[b - 1].Present = true;
    darvo.Kanal[3].Present = true;
    for (int b : {7, 8, 15, 16, 40})
        darvo.Kanal[3].Bl[b - 1].Present = true;  // 16 and 40 have no bit
    darvo.Kanal[2].Bl[0].Present = true;          // channel not present: no bits
    // After the leading 0xC0, channel k takes the bytes at 1 + 2k and 2 + 2k. Block b from 1 to 7
    // sets bit b of the first, and 8 to 15 set bit b - 8 of the second. Channel 1 with blocks 1, 2
    // and 9 gives 0x02 + 0x04 = 0x06 and 0x02; channel 3 with 7, 8 and 15 gives 0x80 and 0x01 +
    // 0x80 = 0x81.
    EXPECT_EQ(FirstRemoteTestFrame(darvo), (std::array<int, 9>{0xC0, 0, 0, 0x06, 0x02, 0, 0, 0x80, 0x81}));
}

}  // namespace
