// The real page in the real host (offscreen) against the built wardcore polling a simulated Kavo
// line (devsim), with its journal in the test MariaDB: a settings file with a plan picture and
// commands on names the server, the tree reaches the device list, an alarm raised on the
// simulator gives its entry the class "alarm" and a line in the event log, and the output switched
// on from the context menu is journalled by the server, told back to the page and sent on to
// the Pemo-IP block on the line.
// Every process started here is stopped by its process id.
#include "common/cp1251.h"
#include "common/installkey.h"
#include "common/prompt.h"
#include "common/db/eventsschema.h"
#include "tests/common/db/testdb.h"
#include "tests/support/childprocess.h"
#include "tests/support/devsimprocess.h"
#include "tests/support/programsandbox.h"
#include "tests/support/tcprelay.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testfakes.h"
#include "tests/view/enginetest.h"
#include "tests/view/pagecomplex.h"
#include "view/core/assets.h"
#include "view/core/modulelog.h"
#include "view/host/backend.h"
#include "view/host/hostapp.h"
#include "view/host/webview.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kavox::view {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using enginetest::waitUntil;
using testsupport::builtProgram;
namespace complex = pagecomplex;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new enginetest::EngineEnvironment);

class PageWardcoreE2e : public db::testing::MySqlTest {
protected:
    void SetUp() override {
        MySqlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        oldCwd_ = fs::current_path();
        fs::current_path(dir_.path);  // the page's relative files are taken in the working directory
        ASSERT_TRUE(HostLog().open(dir_.path + "/wardview.log"));
        SetPrompt(&prompt_);
    }
    void TearDown() override {
        backend_.reset();
        window_.reset();
        SetPrompt(nullptr);
        HostLog().close();
        if (!oldCwd_.empty()) fs::current_path(oldCwd_);
        MySqlTest::TearDown();
    }

    QVariant js(const QString& script) { return enginetest::runJs(*window_, script); }
    std::string jsText(const QString& script) { return js(script).toString().toStdString(); }
    std::string logText() const { return testsupport::readFile(dir_.path + "/wardview.log"); }
    std::string entryClass(int id) {
        return jsText(QString("(function(){var o=document.querySelector('#devices-list option[value=d%1]');"
                              "return o?o.className:'none';})()")
                          .arg(id));
    }

    testsupport::TempFolder dir_{"view-page-e2e"};
    fs::path oldCwd_;
    ScriptedPrompt prompt_{ScriptedPrompt::OnUnexpected::Record};
    std::unique_ptr<WebView> window_;
    std::unique_ptr<Backend> backend_;
};

TEST_F(PageWardcoreE2e, TheTreeAnAlarmAndACommandTravelBetweenThePageAndTheServer) {
    // The server with its journal in the scratch database.
    db::MySql db;
    ASSERT_EQ(db.connect(params()), 0u) << db.errorText();
    ASSERT_TRUE(db.execute(*journal::createEventsTableSql(scratchDb()))) << db.errorText();
    testsupport::TcpRelay relay(static_cast<int>(server().port));
    ASSERT_GT(relay.port(), 0);
    testsupport::ProgramSandbox box("kavox-page-e2e");
    const int port = testsupport::freeLowPort();
    ASSERT_GT(port, 0);
    const std::string mysql =
        complex::mysqlSection(box.home, relay.port(), server().user, server().password, scratchDb());
    ASSERT_FALSE(mysql.empty());
    box.writeIni(complex::kavoxIni(port, mysql));
    testsupport::DevsimProcess sim(box.home, complex::devsimLines());
    ASSERT_TRUE(sim.ready);
    const pid_t pid = box.start(builtProgram("wardcore"));
    ASSERT_GT(pid, 0);

    // The host and the page: a plan picture and commands on, the server's port.
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::lightGray);
    ASSERT_TRUE(picture.save(QString::fromStdString(dir_.path + "/plan.png")));
    std::ofstream(dir_.path + "/wardview.json")
        << R"({"comboBackground": "plan.png", "commandMode": true, "port": )" << port << "}";
    WebView::Settings s;
    s.Title = "wardview";
    s.Width = 1000;
    s.Height = 700;
    window_ = std::make_unique<WebView>(s);
    int loads = 0;
    QObject::connect(window_.get(), &WebView::loadFinished, [&](bool ok) { loads += ok ? 1 : 0; });
    window_->show();
    backend_ = std::make_unique<Backend>(window_.get(), Configuration{});
    backend_->Init();
    window_->load(MustAsset("html/index.html"));
    ASSERT_TRUE(waitUntil([&] { return loads > 0; })) << "the page did not load";
    StartPage(*window_, *backend_, "file://" + dir_.path + "/", "wardview.json");

    // The tree: every device in the list, the names intact; the sensors polled show "ok".
    ASSERT_TRUE(waitUntil([&] {
        return js("document.querySelectorAll('#devices-list option').length").toInt() == complex::kDeviceCount;
    })) << logText()
        << box.output();
    EXPECT_EQ(
        jsText(QString("document.querySelector('#devices-list option[value=d%1]').textContent").arg(complex::kGroupId)),
        std::string("+") + complex::kGroupName);
    EXPECT_EQ(jsText(QString("document.querySelector('#devices-list option[value=d%1]').textContent")
                         .arg(complex::kSouthSensorId)),
              "\u00a0\u00a0\u00a0" + std::string(complex::kSouthSensorName));
    ASSERT_TRUE(waitUntil([&] {
        return entryClass(complex::kGateSensorId) == "ok" && entryClass(complex::kOutputId) == "ok";
    })) << entryClass(complex::kGateSensorId)
        << " " << entryClass(complex::kOutputId) << "\n"
        << logText();
    EXPECT_NE(logText().find("Initial XML received"), std::string::npos);

    // An alarm raised on the simulator.
    testsupport::PipedProcess alarm({builtProgram("devsim"), "--home", box.home, "--ctl", "dev 3 5 alarm on"});
    EXPECT_EQ(alarm.stop(0, 20s), 0) << alarm.said();
    ASSERT_TRUE(waitUntil([&] { return entryClass(complex::kGateSensorId) == "alarm"; }, 20s)) << logText();
    const std::string line = jsText(
        "Array.prototype.map.call(document.querySelectorAll('#messages-log li'), function (l) { return l.textContent; "
        "})"
        ".filter(function (t) { return t.indexOf('Датчик ворот - ') > 0; }).join('|')");
    EXPECT_NE(line.find(std::string(complex::kGateSensorName) + " - Тревога"), std::string::npos) << line;
    EXPECT_EQ(jsText(QString("String(activeAlarms.d%1)").arg(complex::kGateSensorId)), "20");

    // The output switched on from its context menu: the server journals the remote command,
    // reports it back to the page and sends the block an output command (23) on the line.
    auto heard = [&] {
        testsupport::PipedProcess ctl({builtProgram("devsim"), "--home", box.home, "--ctl", "received 3"});
        ctl.readUntil("\x01never\x01", 5s);  // everything until it closes its output
        ctl.stop(0, 5s);
        return ctl.said();
    };
    testsupport::PipedProcess clear({builtProgram("devsim"), "--home", box.home, "--ctl", "clear 3"});
    ASSERT_EQ(clear.stop(0, 20s), 0) << clear.said();
    const QVariant items = js(QString("contextMenu('%1', 200, 200); Array.prototype.map.call("
                                      "document.querySelectorAll('#context-menu li'), function (l) { return "
                                      "l.textContent; }).join('|')")
                                  .arg(complex::kOutputHandle));
    ASSERT_EQ(items.toString().toStdString(), std::string(complex::kOutputName) + "|Включить");
    js("document.querySelector('#context-menu li:nth-child(2)').click(); 1");
    db::MySqlResult rows;
    ASSERT_TRUE(waitUntil(
        [&] {
            return db.query(
                       "SELECT event_code, dev_name, dev_type, dev_num2, dev_num3 FROM events WHERE event_code = 1001",
                       rows) &&
                   !rows.rows.empty();
        },
        20s))
        << db.errorText() << logText();
    EXPECT_EQ(rows.rows[0][1].value_or(""), complex::kOutputName);
    EXPECT_EQ(rows.rows[0][2].value_or(""), "12");
    EXPECT_EQ(rows.rows[0][3].value_or(""), "1");
    EXPECT_EQ(rows.rows[0][4].value_or(""), "3");
    EXPECT_TRUE(waitUntil(
        [&] {
            return jsText("document.getElementById('messages-log').textContent")
                       .find(std::string(complex::kOutputName) + " - Удал.ком. Вкл") != std::string::npos;
        },
        20s))
        << logText();
    std::string frames;
    // The block hears the output switch with output 1's bit set in its mask.
    EXPECT_TRUE(waitUntil([&] { return (frames = heard()).find("B5 FF 01 23 01 ") != std::string::npos; }, 20s))
        << frames;
    EXPECT_TRUE(prompt_.asked().empty());

    backend_->shutdown();
    box.stop(pid);
}

}  // namespace
}  // namespace kavox::view
