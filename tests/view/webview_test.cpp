// The window and the binding in the real engine (offscreen): the embedded page started with its
// two values, page calls answered before they return, ignored bad calls, dispatch from other
// threads, the window-control lock and the close confirmation with the page's unload, refused
// navigations, and faults of page calls and dispatched calls.
#include "view/host/webview.h"

#include "common/cp1251.h"
#include "common/prompt.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testfakes.h"
#include "tests/view/enginetest.h"
#include "view/core/assets.h"
#include "view/core/modulelog.h"
#include "view/core/scramble.h"
#include "view/core/serverlink.h"
#include "view/core/svgprepare.h"
#include "view/host/backend.h"
#include "view/host/hostapp.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace kavox::view {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::readFile;

using enginetest::kEngineWait;
using enginetest::serveFor;
using enginetest::waitUntil;

// Drives a real WebView and Backend on the test's own thread: a script run in the page calls the
// host, and the effects are read back from the page, the log, files, the scripted prompt and local
// TCP servers. HostTest builds a new window, backend and working folder for each test, and
// startPage brings the embedded page up in them. Nothing moves unless the event loop runs, so the
// tests wait through waitUntil or serveFor. The engine environment is registered here during
// static initialization, before the tests start, and GoogleTest owns it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new enginetest::EngineEnvironment);

// The fixture counts finished loads and unloads and collects fault texts, so a test can wait for a
// change in these fields instead of guessing at a delay. Members are declared with dir_ first, so
// the folder outlives the window and the backend.
class HostTest : public ::testing::Test {
protected:
    // The log, the prompt and the working directory are in place before the window exists, since
    // the window and the page use them from then on. The backend comes last because it takes the
    // window's pointer.
    void SetUp() override {
        oldCwd_ = fs::current_path();
        fs::current_path(dir_.path);  // the page's relative files are taken in the working directory
        ASSERT_TRUE(HostLog().open(dir_.path + "/wardview.log"));
        SetPrompt(&prompt_);
        WebView::Settings s;
        s.Title = "test";
        s.Width = 900;
        s.Height = 700;
        window_ = std::make_unique<WebView>(s);
        window_->setFaultHandler([this](const std::string& text) { faults_.push_back(text); });
        QObject::connect(window_.get(), &WebView::unloaded, [this] { ++unloads_; });
        // lastLoadOk_ is set before the counter goes up, so whoever sees loads_ grow reads the
        // result of that same load.
        QObject::connect(window_.get(), &WebView::loadFinished, [this](bool ok) {
            lastLoadOk_ = ok;
            ++loads_;
        });
        window_->show();
        backend_ = std::make_unique<Backend>(window_.get(), Configuration{});
    }

    // Undoes SetUp in reverse: the backend holds a plain pointer to the window and must go first.
    // The prompt and the log stay until the window is destroyed, and the working directory is left
    // before dir_ removes it.
    void TearDown() override {
        backend_.reset();
        window_.reset();
        SetPrompt(nullptr);
        HostLog().close();
        fs::current_path(oldCwd_);
    }

    // Loads the embedded page and starts it as the program does.
    void startPage(const std::string& baseDir = "file:///opt/kavox/", const std::string& settings = "wardview.json") {
        // Taken before load(), so that the wait below is for this load and not for one that had
        // already finished.
        const int before = loads_;
        window_->load(MustAsset("html/index.html"));
        ASSERT_TRUE(waitUntil([&] { return loads_ > before; })) << "the page did not load";
        ASSERT_TRUE(lastLoadOk_);
        StartPage(*window_, *backend_, baseDir, settings);
        // Started: the page holds its settings file's name.
        ASSERT_TRUE(waitUntil([&] { return jsText("String(typeof configFile === 'string' && configFile !== '')") == "true"; }))
            << "the page did not start: " << logText();
    }

    // Runs script in the page and waits for its value.
    QVariant js(const QString& script) { return enginetest::runJs(*window_, script); }
    // null and undefined turn into an empty text here, so a script that must tell them apart from
    // "" wraps its value in String(...).
    std::string jsText(const QString& script) { return js(script).toString().toStdString(); }

    std::string logText() const { return readFile(dir_.path + "/wardview.log"); }

    testsupport::TempFolder dir_{"view-host"};
    fs::path oldCwd_;
    ScriptedPrompt prompt_{ScriptedPrompt::OnUnexpected::Record};
    std::unique_ptr<WebView> window_;
    std::unique_ptr<Backend> backend_;
    std::vector<std::string> faults_;
    int unloads_ = 0;
    int loads_ = 0;
    bool lastLoadOk_ = false;
};

TEST_F(HostTest, StartValuesWithApostrophesAndBackslashesReachThePageIntact) {
    // Both values mix the characters that would end or change a quoted script string: an
    // apostrophe, a backslash followed by a space, double quotes and, in the second, Cyrillic
    // letters.
    const std::string baseDir = "file:///opt/it's \\ \"here\"/", settings = "it's \\ \"odd\" Ёж.json";
    startPage(baseDir, settings);
    // The page packs both values into one JSON text, so they come back character for character and
    // in a known order.
    const QJsonArray got =
        QJsonDocument::fromJson(js("JSON.stringify([window.baseDir, window.configFile])").toString().toUtf8()).array();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].toString().toStdString(), baseDir);
    EXPECT_EQ(got[1].toString().toStdString(), settings);
    EXPECT_EQ(jsText("location.href"), kPageBaseUrl);  // no "://": the page runs embedded
    EXPECT_EQ(jsText("String(window.embedded)"), "true");
    // The embedded style sheet is in the page.
    EXPECT_EQ(jsText("getComputedStyle(document.getElementById('panel')).backgroundColor"), "rgb(238, 238, 238)");
    EXPECT_TRUE(faults_.empty());
}

TEST_F(HostTest, AnAlarmTrackPlaysWithoutAUserGesture) {
    startPage();
    // play() settles later, after the script has returned, so its outcome is parked in
    // window.playResult and polled. A refusal leaves the error's name there, which the final
    // comparison then prints. The closing 1 gives the script a plain value to return.
    js("window.playResult = 'pending'; var a = new Audio(window.alarmSounds.alarm); a.loop = true;"
       "a.play().then(function () { window.playResult = 'playing'; },"
       " function (e) { window.playResult = e.name; }); 1");
    ASSERT_TRUE(waitUntil([&] { return jsText("window.playResult") != "pending"; })) << "play() never settled";
    EXPECT_EQ(jsText("window.playResult"), "playing");
}

TEST_F(HostTest, PageCallsLeaveTheirResultInBackendDataBeforeTheyReturn) {
    startPage();
    // The five readings are taken inside one function that never yields to the event loop. Each
    // value must therefore be in backend.data when the call returns; an answer delivered later
    // would leave the previous one there.
    const QJsonArray got =
        QJsonDocument::fromJson(
            js("(function(){backend.saveFile('a.txt', 'Ёж \\'x\\' \\\\ \"q\"\\n', true); var saved = "
               "backend.data.value;"
               "backend.loadFile('a.txt', true); var loaded = backend.data.value;"
               "backend.loadAsset('html\\\\data\\\\icons.dat'); var asset = backend.data.value.length;"
               "backend.loadFile('missing.txt', true);"
               "return JSON.stringify([saved, loaded, asset, backend.data.value, backend.data.NeedRestart]);})()")
                .toString()
                .toUtf8())
            .array();
    ASSERT_EQ(got.size(), 5);
    EXPECT_EQ(got[0].toString().toStdString(), "");  // saved without an error
    EXPECT_EQ(got[1].toString().toStdString(), "Ёж 'x' \\ \"q\"\n");
    // A script string's length counts UTF-16 units, as QString does, while std::string counts
    // bytes, hence the conversion. The page asked with backslashes and the asset's name has
    // slashes, so both forms must lead to the same asset.
    EXPECT_EQ(got[2].toInt(), static_cast<int>(QString::fromStdString(MustAsset("html/data/icons.dat")).size()));
    EXPECT_EQ(got[3].toString().toStdString(), "");  // a file that cannot be read
    EXPECT_FALSE(got[4].toBool());
    EXPECT_EQ(readFile(dir_.path + "/a.txt"), "Ёж 'x' \\ \"q\"\n");
    EXPECT_NE(logText().find("a.txt saved"), std::string::npos);
}

TEST_F(HostTest, BadCallsAreIgnoredAndLeaveBackendDataUnchanged) {
    startPage();
    std::ofstream(dir_.path + "/keep.txt") << "keep";
    // "keep" now serves as a marker: a bad call that got as far as answering would replace it.
    ASSERT_EQ(jsText("backend.loadFile('keep.txt', true); backend.data.value"), "keep");
    // Each entry breaks one thing: the method name's case, the scope, the end of the JSON text,
    // the number of parameters, the method's existence, a parameter's type, an empty record, or an
    // object where the parameter list belongs.
    const char* bad[] = {
        R"(window.external.invoke('{"scope":"backend","method":"saveFile","params":["x.txt","y",true]}'))",
        R"(window.external.invoke('{"scope":"other","method":"SaveFile","params":["x.txt","y",true]}'))",
        R"(window.external.invoke('{"scope":"backend","method":"SaveFile","params":["x.txt","y"]}'.slice(0, -2)))",
        R"(window.external.invoke('{"scope":"backend","method":"SaveFile","params":["x.txt"]}'))",
        R"(window.external.invoke('{"scope":"backend","method":"Missing","params":[]}'))",
        R"(backend.saveFile('x.txt', 5, true))",
        R"(backend.saveFile('x.txt', 'y', 'true'))",
        R"(backend.loadFile(7, true))",
        R"(backend.disableWindowControl('yes'))",
        R"(window.external.invoke(''))",
        R"(window.external.invoke('{"scope":"backend","method":"LoadFile","params":{"0":"keep.txt"}}'))",
    };
    for (const char* call : bad) {
        // The call and the reading share one script, so nothing can refill backend.data between
        // them.
        const std::string script = std::string("(function(){") + call + ";return backend.data.value;})()";
        EXPECT_EQ(jsText(QString::fromStdString(script)), "keep") << call;
    }
    EXPECT_FALSE(fs::exists(dir_.path + "/x.txt"));
    // A prompt that is not a call record gets no box and no answer.
    EXPECT_TRUE(js("window.prompt('question', 'x') === null").toBool());
    EXPECT_TRUE(prompt_.asked().empty());
    EXPECT_TRUE(faults_.empty());
}

TEST_F(HostTest, TwoDispatchingThreadsEachRunOnceInTheirOrderOnTheWindowThread) {
    startPage();
    constexpr int kCalls = 150;
    std::vector<std::pair<int, int>> ran;  // touched on the window's thread only
    std::atomic<int> offThread{0};
    QThread* const windowThread = QThread::currentThread();
    // dispatch() is called from a foreign thread here. The posted function captures who and i by
    // value, as the loop has moved on by the time it runs; the other captures are locals of the
    // test, which waits for all calls before it ends.
    auto poster = [&](int who) {
        for (int i = 0; i < kCalls; ++i) {
            window_->dispatch([&, who, i] {
                if (QThread::currentThread() != windowThread) ++offThread;
                ran.emplace_back(who, i);
                // With 150 calls a thread, i stays below 1000 and the sum names both parts: 1149
                // is the last call of thread 1, 2000 the first of thread 2.
                window_->eval("window.seq=window.seq||[];window.seq.push(" + std::to_string(who * 1000 + i) + ")");
            });
        }
    };
    std::thread a(poster, 1), b(poster, 2);
    // join() blocks the window's thread without running its event loop. dispatch() must therefore
    // queue and return; if it waited for the call to run, this would hang.
    a.join();
    b.join();
    ASSERT_TRUE(waitUntil([&] { return ran.size() == 2 * kCalls; }));
    // The wait above ends at the expected count, so a call run twice would go unseen without this
    // extra time.
    serveFor(200ms);
    EXPECT_EQ(ran.size(), 2u * kCalls);  // each exactly once
    EXPECT_EQ(offThread, 0);
    const QJsonArray seq = QJsonDocument::fromJson(js("JSON.stringify(window.seq)").toString().toUtf8()).array();
    ASSERT_EQ(seq.size(), 2 * kCalls);
    // Indexed by who, which is 1 or 2; slot 0 is not used.
    int next[3] = {0, 0, 0};
    for (std::size_t k = 0; k < ran.size(); ++k) {
        const auto [who, i] = ran[k];
        // Order is fixed within a thread but not between the two, so each has its own counter. The
        // page's list is then held against the order in which the calls really ran.
        EXPECT_EQ(i, next[who]++) << "thread " << who;
        EXPECT_EQ(seq[static_cast<int>(k)].toInt(), who * 1000 + i);  // the page saw the same order
    }
}

TEST_F(HostTest, ALockedWindowIgnoresCloseAndAnUnlockedOneAsksFirst) {
    startPage();
    window_->disableWindowControl();
    EXPECT_FALSE(window_->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window_->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(window_->windowFlags() & Qt::WindowMaximizeButtonHint);
    window_->close();
    // Gives a close that was merely put off the time to happen before the window is checked.
    serveFor(300ms);
    EXPECT_TRUE(window_->isVisible());
    EXPECT_TRUE(prompt_.asked().empty());  // ignored without a word

    // Locking and unlocking from the page.
    EXPECT_EQ(jsText("backend.disableWindowControl(false); 'done'"), "done");
    EXPECT_FALSE(window_->controlsLocked());
    EXPECT_TRUE(window_->windowFlags() & Qt::WindowCloseButtonHint);

    // The answer must be scripted before close(), which asks the question.
    prompt_.expect("Закрыть графический модуль?", PromptButton::No, "Внимание!");
    window_->close();
    serveFor(1s);
    EXPECT_TRUE(window_->isVisible());
    EXPECT_EQ(unloads_, 0);
    // One question in all: the close of the locked window earlier added none.
    ASSERT_EQ(prompt_.asked().size(), 1u);
    EXPECT_EQ(prompt_.asked()[0].icon, PromptIcon::Warning);
    EXPECT_EQ(prompt_.asked()[0].buttons, kButtonsYesNo);

    // Yes: the page's unload runs (its host calls still work), then the loop is asked to end.
    prompt_.expect("Закрыть графический модуль?", PromptButton::Yes, "Внимание!");
    window_->close();
    ASSERT_TRUE(waitUntil([&] { return unloads_ == 1; }));
    EXPECT_NE(logText().find("wardview.json saved"), std::string::npos);  // the unload's save
    EXPECT_TRUE(prompt_.failures().empty());
}

TEST_F(HostTest, TerminateFromThePageRunsTheUnloadAfterTheCallReturned) {
    startPage();
    // The call returns before the unload: the page's next statement still runs first.
    EXPECT_EQ(jsText("(function(){backend.terminate(); backend.log('after terminate'); return 'back';})()"), "back");
    ASSERT_TRUE(waitUntil([&] { return unloads_ == 1; }));
    const std::string log = logText();
    // Both texts must be present before their places are compared, since npos would make the
    // comparison below meaningless.
    ASSERT_NE(log.find("after terminate"), std::string::npos);
    // The unload saves the settings after the page's next statement.
    ASSERT_NE(log.find("wardview.json saved"), std::string::npos);
    EXPECT_LT(log.find("after terminate"), log.find("wardview.json saved"));
    // terminate and restart both end through the unload; this flag is what tells the caller which
    // one was asked for.
    EXPECT_FALSE(backend_->needRestart());
}

TEST_F(HostTest, RestartFromThePageSetsNeedRestartAndEnds) {
    startPage();
    // The flag is read in the same script as the call, so it must reach the page before restart()
    // returns, ahead of the unload.
    EXPECT_TRUE(js("(function(){backend.restart(); return backend.data.NeedRestart;})()").toBool());
    ASSERT_TRUE(waitUntil([&] { return unloads_ == 1; }));
    EXPECT_TRUE(backend_->needRestart());
}

TEST_F(HostTest, NavigationsAwayFromTheEmbeddedPageAreRefused) {
    startPage();
    // The targets cover a web address, a local file and another name under the page's own scheme:
    // being local or sharing the scheme is not enough to be let through.
    for (const char* target : {"http://127.0.0.1:9/x", "file:///etc/hostname", "wardview:other.html"}) {
        const std::size_t before = window_->refusedNavigations().size();
        js(QString("location.href = '%1'; 1").arg(target));
        ASSERT_TRUE(waitUntil([&] { return window_->refusedNavigations().size() > before; })) << target;
        // Four characters, such as "http" or "ward", are enough to tell the targets apart and do
        // not depend on how the engine writes out the rest of the address.
        EXPECT_EQ(window_->refusedNavigations().back().substr(0, 4), std::string(target).substr(0, 4));
    }
    serveFor(300ms);
    EXPECT_EQ(jsText("location.href"), kPageBaseUrl);
    EXPECT_EQ(jsText("typeof backend.loadFile"), "function");  // still the started page

    // about:blank is never offered for refusal: the window returns to the embedded page, which
    // the host starts again, and the empty page could not call the host meanwhile.
    const int loads = loads_;
    js("location.href = 'about:blank'; 1");
    ASSERT_TRUE(waitUntil([&] { return loads_ > loads; }));
    EXPECT_EQ(window_->refusedNavigations().back(), "about:blank");
    EXPECT_EQ(jsText("location.href"), kPageBaseUrl);
    // The reloaded page has lost its start values. Another settings name is used so that finding
    // it proves this second start and not the first.
    StartPage(*window_, *backend_, "file:///opt/kavox/", "again.json");
    ASSERT_TRUE(waitUntil([&] { return jsText("String(window.configFile)") == "again.json"; }));
    EXPECT_EQ(jsText("backend.loadFile('missing', true); typeof backend.data.value"), "string");
    EXPECT_NE(logText().find("Navigation to http://127.0.0.1:9/x refused"), std::string::npos);
}

TEST_F(HostTest, LocalPicturesLoadWhileRemoteAddressesDoNot) {
    startPage();
    // A 1 x 1 PNG in the working folder, shown through a file:// address as plan pictures are.
    static const unsigned char kPng[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00,
        0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF,
        0x89, 0x99, 0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    std::ofstream(dir_.path + "/plan.png", std::ios::binary).write(reinterpret_cast<const char*>(kPng), sizeof kPng);
    // Shows a picture and returns "loaded" with its width, or "failed". window.pic is set back to
    // null first, so a result of the previous probe cannot be taken for this one, and JsonString
    // quotes the address for use in the script.
    auto probe = [&](const std::string& url) {
        js(QString::fromStdString(
            "window.pic=null;var i=new Image();i.onload=function(){window.pic='loaded '+i.naturalWidth;};"
            "i.onerror=function(){window.pic='failed';};i.src=" +
            JsonString(url) + ";1"));
        EXPECT_TRUE(waitUntil([&] { return jsText("String(window.pic)") != "null"; })) << url;
        return jsText("String(window.pic)");
    };
    EXPECT_EQ(probe("file://" + dir_.path + "/plan.png"), "loaded 1");
    // A missing file must give "failed", which shows that the probe reports errors and does not
    // call everything loaded.
    EXPECT_EQ(probe("file://" + dir_.path + "/missing.png"), "failed");

    // The same picture served over HTTP on 127.0.0.1 is never asked for.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // "failed" alone could also come from a bad reply. The server would send a valid picture, so
    // zero connections shows that the request was stopped before it left the engine.
    int connections = 0;
    // The server lives on the window's thread and is served while probe waits, so a connection
    // attempt would be accepted and counted in that time.
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* c = server.nextPendingConnection()) {
            ++connections;
            c->write("HTTP/1.0 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                     QByteArray::number(int(sizeof kPng)) + "\r\n\r\n");
            c->write(reinterpret_cast<const char*>(kPng), sizeof kPng);
            c->disconnectFromHost();
        }
    });
    EXPECT_EQ(probe("http://127.0.0.1:" + std::to_string(server.serverPort()) + "/plan.png"), "failed");
    EXPECT_EQ(connections, 0);
}

TEST_F(HostTest, FaultsOfPageCallsAndDispatchedCallsReachTheFaultHandler) {
    startPage();
    // A binding is a scope name, its methods with their parameters, and a function giving its data
    // as JSON text. The method is listed as Fail and the page calls it as fail, the same change of
    // the first letter as between SaveFile and saveFile.
    window_->bind(std::make_shared<Binding>(
        "probe",
        std::vector<MethodInfo>{{"Fail", {}, [](const auto&) { throw std::runtime_error("page call fault"); }}},
        [] { return std::string("{}"); }));
    js("probe.fail(); 1");
    ASSERT_TRUE(waitUntil([&] { return !faults_.empty(); }));
    EXPECT_EQ(faults_[0], "page call fault");
    // The first binding still answers after a second one was added.
    EXPECT_EQ(jsText("backend.getWindowPosition(); typeof backend.data.value"), "string");

    // Posted from the window's own thread, it still runs later from the event loop, so the
    // exception reaches the fault handler and not this line.
    window_->dispatch([] { throw std::runtime_error("dispatched fault"); });
    ASSERT_TRUE(waitUntil([&] { return faults_.size() == 2; }));
    EXPECT_EQ(faults_[1], "dispatched fault");
}

TEST_F(HostTest, AFatalFaultShowsItsBoxLogsAppCrushOnceAndEndsTheLoop) {
    startPage();
    FatalFault fatal;
    // Takes the place of the recording handler from SetUp, so faults_ stays empty in this test and
    // the faults go to fatal.
    window_->setFaultHandler([&fatal](const std::string& text) { fatal.fault(text); });
    prompt_.expect("Неустранимая ошибка. Приложение остановлено.", PromptButton::Ok, "Ошибка");
    int code = -1;
    // The faults are posted from inside the running loop, because a call to
    // QCoreApplication::exit() before exec() has no effect and the loop would then run until the
    // time limit.
    QTimer::singleShot(0, [this] {
        window_->dispatch([] { throw std::runtime_error("first fault"); });
        window_->dispatch([] { throw std::runtime_error("second fault"); });
    });
    QTimer bound;  // the loop ends at the latest after the engine's wait
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    bound.start(kEngineWait);
    code = QCoreApplication::exec();
    // A loop ended by the timer would return 99 here instead.
    EXPECT_EQ(code, kExitFailed);
    EXPECT_TRUE(fatal.faulted());
    // Two faults were dispatched, but the box appears for the first alone, and the log below holds
    // no trace of the second.
    ASSERT_EQ(prompt_.asked().size(), 1u);
    EXPECT_EQ(prompt_.asked()[0].icon, PromptIcon::Error);
    EXPECT_TRUE(prompt_.failures().empty());
    EXPECT_NE(logText().find("AppCrush: first fault"), std::string::npos);
    EXPECT_EQ(logText().find("second fault"), std::string::npos);
}

TEST_F(HostTest, PlacementAndWindowPositionForThePage) {
    startPage();
    window_->setMinWidth(800);
    // The last argument is a show state and is numbered differently from the last field of the
    // page's answer: 1 is answered as 0, while 3, which maximizes, is answered as 1.
    window_->setPlacement(10, 20, 900, 700, 1);
    ASSERT_TRUE(waitUntil([&] { return window_->getPlacement().width == 900; }));
    EXPECT_EQ(jsText("backend.getWindowPosition(); backend.data.value"), "10 20 900 700 0");
    window_->setPlacement(10, 20, 900, 700, 3);
    ASSERT_TRUE(waitUntil([&] { return window_->isMaximized(); }));
    EXPECT_EQ(jsText("backend.getWindowPosition(); backend.data.value"), "10 20 900 700 1");  // restored rectangle
    window_->showNormal();
    // 300 lies below the minimum of 800 set above, so the width is held there while the height
    // goes to 500.
    window_->resize(300, 500);
    EXPECT_GE(window_->width(), 800);  // the minimum width holds; the height is free
    EXPECT_EQ(window_->height(), 500);
}

}  // namespace
}  // namespace kavox::view

namespace kavox::view {
namespace {

// The page's handlers for the host's calls, recording what they get.
constexpr char kRecordingHandlers[] =
    "window.got = [];"
    "handlers.msg = function (p) { got.push(['msg', p]); };"
    "handlers.connectionLost = function (lost) { got.push(['lost', lost]); };"
    "handlers.ipEvent = function (ip, online) { got.push(['ip', ip, online]); };"
    "handlers.ptzEvent = function (ip, pan, tilt, zoom, status) { got.push(['ptz', ip, pan, tilt, zoom, status]); };"
    "true";

TEST_F(HostTest, ScrambledFilesAFailedSaveAndTheSlotClearedAfterALoad) {
    backend_->Init();
    startPage();
    const std::string text = "Периметр 1\nдатчик 'два'\n";
    EXPECT_EQ(jsText("backend.saveFile('plan.dat', 'Периметр 1\\nдатчик \\'два\\'\\n', false); backend.data.value"),
              "");
    // The file must equal the scrambled form of the whole text, its last line break included.
    EXPECT_EQ(readFile(dir_.path + "/plan.dat"), scramble(text));
    // A scrambled load comes back without the final line break, though the file holds it; the
    // plain load of a.txt in the earlier test kept its own.
    EXPECT_EQ(jsText("backend.loadFile('plan.dat', false); backend.data.value"), "Периметр 1\nдатчик 'два'");

    // A save under a regular file fails: the page gets the reason, the log says so.
    const std::string bad = dir_.path + "/plan.dat/inner.dat";
    // plan.dat is a regular file, so no file can be created beneath it. The reason in
    // backend.data.value must be the same text that ends the log line, which lets the page and the
    // log be compared.
    const std::string why =
        jsText(QString::fromStdString("backend.saveFile('" + bad + "', 'x', true); backend.data.value"));
    EXPECT_FALSE(why.empty());
    EXPECT_NE(logText().find(bad + " save failed: " + why), std::string::npos) << logText();

    // The loaded text stays within a second and is gone 3 s later.
    EXPECT_EQ(jsText("backend.loadFile('plan.dat', false); backend.log('x'); backend.data.value"),
              "Периметр 1\nдатчик 'два'");
    // Half a second more than the 3 s after which the text is to be gone, with the event loop
    // running all the while.
    serveFor(3500ms);
    EXPECT_EQ(jsText("backend.log('y'); backend.data.value"), "");
}

// The plan drawing through the real host: the page reads the scrambled file, and leaving edit
// mode writes the drawing back scrambled; read back here it is the page's text byte for byte.
TEST_F(HostTest, ThePageReadsAndSavesItsDrawingScrambled) {
    // The picture has the size of the stored drawing's viewBox, 800 x 600, so the expected text
    // below can keep that viewBox unchanged.
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    ASSERT_TRUE(picture.save(QString::fromStdString(dir_.path + "/plan.png")));
    std::ofstream(dir_.path + "/wardview.json") << R"svg({"comboBackground": "plan.png", "port": 1})svg";
    const std::string stored =
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" id="fgImage" viewBox="0 0 800 600"><defs/>)svg"
        R"svg(<text handle="d3-1-1-1" transform="translate(0 0) scale(1 1) rotate(0)" x="60" y="40" )svg"
        R"svg(style="font-size: 14pt">Ворота №2</text></svg>)svg";
    {
        // The inner block closes the stream, so the file is complete before the page reads it.
        std::ofstream file(dir_.path + "/areas.ulmen.dat", std::ios::binary);
        file << scramble(stored);
    }
    backend_->Init();
    startPage("file://" + dir_.path + "/", "wardview.json");
    // The script gives -1 until the drawing exists, so 1 means that it was built and holds the one
    // stored text element.
    ASSERT_TRUE(waitUntil([&] {
        return js("window.drawing.listShapes ? drawing.listShapes().length : -1").toInt() == 1;
    })) << logText();

    // A rectangle added in edit mode; leaving edit mode saves.
    js("drawing.readOnly(false); drawing.rect('d3-1-1-2'); setEditMode(true)");
    const std::string text = jsText("drawing.getSVG()");
    // The stored element must come back with its attributes in their old order, followed by the
    // new one. The rectangle is written as a polygon through its corners: from 60,40 to 120,80,
    // that is 60 wide and 40 high.
    EXPECT_EQ(text,
              std::string(R"svg(<svg xmlns="http://www.w3.org/2000/svg" id="fgImage" viewBox="0 0 800 600"><defs/>)svg"
                          R"svg(<text handle="d3-1-1-1" transform="translate(0 0) scale(1 1) rotate(0)" x="60" )svg"
                          R"svg(y="40" style="font-size: 14pt">Ворота №2</text><polygon handle="d3-1-1-2" )svg"
                          R"svg(transform="translate(0 0) scale(1 1) rotate(0)" points="60,40 120,40 120,80 )svg"
                          R"svg(60,80"/></svg>)svg"));
    const std::string saved = readFile(dir_.path + "/areas.ulmen.dat");
    EXPECT_EQ(saved, scramble(text));
    // Without this check a scramble() that changed nothing would pass the comparisons before and
    // after it.
    EXPECT_NE(saved, text);
    EXPECT_EQ(descramble(saved), text);
}

TEST_F(HostTest, ADamagedDrawingIsKeptScrambledAsBakAndThePlanStartsEmpty) {
    QImage picture(80, 60, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    ASSERT_TRUE(picture.save(QString::fromStdString(dir_.path + "/plan.png")));
    std::ofstream(dir_.path + "/wardview.json") << R"svg({"comboBackground": "plan.png", "port": 1})svg";
    // The closing tag lacks its last character, so the text descrambles well but is not a complete
    // SVG document.
    const std::string damaged = R"svg(<svg xmlns="http://www.w3.org/2000/svg"><polygon points="1,1"></svg)svg";
    {
        std::ofstream file(dir_.path + "/areas.ulmen.dat", std::ios::binary);
        file << scramble(damaged);
    }
    backend_->Init();
    startPage("file://" + dir_.path + "/", "wardview.json");
    ASSERT_TRUE(waitUntil([&] { return fs::exists(dir_.path + "/areas.ulmen.dat.bak"); })) << logText();
    // The backup holds the damaged bytes as they were stored, still scrambled, so nothing of the
    // old drawing is lost when the new one replaces it.
    EXPECT_EQ(descramble(readFile(dir_.path + "/areas.ulmen.dat.bak")), damaged);
    // 0 is an empty drawing that was built, while -1 would mean that there is no drawing at all.
    ASSERT_TRUE(
        waitUntil([&] { return js("window.drawing.listShapes ? drawing.listShapes().length : -1").toInt() == 0; }));
    EXPECT_NE(logText().find("areas.ulmen.dat is damaged, created backup"), std::string::npos) << logText();
    EXPECT_EQ(jsText("document.querySelector('.message-box-copy .text').textContent"),
              "Файл areas.ulmen.dat повреждён, создан новый. Старый переименован в areas.ulmen.dat.bak");
}

TEST_F(HostTest, APlanThatFailedToConvertIsShownFromItsOlderCopyWithANotice) {
    QImage picture(80, 60, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    ASSERT_TRUE(picture.save(QString::fromStdString(dir_.path + "/plan.svg.png")));
    // A minute in the past, while plan.svg is written just after, so the copy counts as older and
    // the conversion is tried.
    fs::last_write_time(dir_.path + "/plan.svg.png", fs::file_time_type::clock::now() - std::chrono::minutes(1));
    std::ofstream(dir_.path + "/plan.svg") << "<svg broken";
    std::ofstream(dir_.path + "/wardview.json") << R"({"comboBackground": "plan.svg", "port": 1})";
    ModuleLog log;
    ASSERT_TRUE(log.open(dir_.path + "/convert.log"));
    const char* path = std::getenv("PATH");
    const std::string converter = FindSvgConverter("", path ? path : "");
    // The skip leaves the test body, but TearDown still runs and puts the prompt, the log and the
    // working directory back.
    if (converter.empty()) GTEST_SKIP() << "rsvg-convert is not installed (Debian librsvg2-bin)";
    // The empty names stand for backgrounds that are not set and bring no notice. plan.svg is
    // relative and is found because SetUp made the test folder the working directory.
    const std::vector<std::string> notices = PrepareBackgrounds({"", "", "plan.svg"}, converter, log);
    ASSERT_EQ(notices.size(), 1u);

    backend_->Init();
    // The steps of startPage are repeated here because the notices must be handed to StartPage
    // together with the start values.
    const int before = loads_;
    window_->load(MustAsset("html/index.html"));
    ASSERT_TRUE(waitUntil([&] { return loads_ > before; }));
    StartPage(*window_, *backend_, "file://" + dir_.path + "/", "wardview.json", notices);
    // The older picture is the plan (the drawing is built over it), and the installer is told.
    ASSERT_TRUE(waitUntil([&] { return js("!!(window.drawing && window.drawing.listShapes)").toBool(); })) << logText();
    EXPECT_EQ(jsText("document.querySelector('.message-box-copy .text').textContent"),
              "Не удалось преобразовать файл плана \"plan.svg\" (файл повреждён или не является рисунком SVG). "
              "Показан последний удачно преобразованный рисунок плана \"plan.svg.png\". Исправьте или замените файл "
              "плана и перезапустите графический модуль.");
    // One notice must give one box; the text check above reads the first box and would not see a
    // second.
    EXPECT_EQ(js("document.querySelectorAll('.message-box-copy').length").toInt(), 1);
}

TEST_F(HostTest, TheLinkAndThePingMonitorReachThePageHandlers) {
    backend_->Init();
    startPage();
    ASSERT_TRUE(js(kRecordingHandlers).toBool());
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    std::vector<QTcpSocket*> links;
    // The sockets belong to the server and are freed with it, so links holds plain pointers. Its
    // size tells how often the host has connected.
    QObject::connect(&server, &QTcpServer::newConnection, [&] { links.push_back(server.nextPendingConnection()); });

    js(QString("backend.gatherData('127.0.0.1', %1, 0)").arg(server.serverPort()));
    // Waiting for bytes as well as for the connection makes sure that readAll() below has the
    // first packet to return.
    ASSERT_TRUE(waitUntil([&] { return links.size() == 1 && links[0]->bytesAvailable() > 0; }));
    EXPECT_EQ(links[0]->readAll().toStdString(), kFirstPacket);
    // Byte 0xC0 is the Cyrillic letter А in Windows-1251, so the page must get decoded text. The
    // line break inside the attribute is dropped and does not end the packet, and the apostrophe
    // and the backslash must pass through unchanged.
    links[0]->write(QByteArray("<KavoPlusPacket type=\"X\"><d name=\"\xC0 it's \\ </d>\r\n\"/></KavoPlusPacket>\r\n"));
    ASSERT_TRUE(waitUntil([&] { return js("got.length").toInt() >= 2; }));
    EXPECT_EQ(jsText("JSON.stringify(got)"),
              "[[\"lost\",false],[\"msg\",\"<KavoPlusPacket type=\\\"X\\\"><d name=\\\"А it's \\\\ </d>\\\"/>"
              "</KavoPlusPacket>\"]]");

    // A second gatherData only makes the one link connect again.
    js(QString("backend.gatherData('127.0.0.1', %1, 0)").arg(server.serverPort()));
    ASSERT_TRUE(waitUntil([&] { return links.size() == 2; }));
    serveFor(300ms);
    EXPECT_EQ(links.size(), 2u);
    // The first two entries were checked above. The wanted reconnect reports the new link but no
    // loss, so the page sees lost=false and no lost=true before it.
    EXPECT_EQ(jsText("JSON.stringify(got.slice(2))"), "[[\"lost\",false]]");

    // The ping monitor: statistics, then the first verdicts; a non-address is never sent to.
    EXPECT_EQ(jsText("backend.ipStats(); backend.data.value"), "null");
    js("backend.runIPMon('[\"127.0.0.1\", \"127.0.0.300\"]')");
    // Other events may arrive in between, so the ip entries are counted apart. One verdict for
    // each address is enough, within 10 s.
    ASSERT_TRUE(
        waitUntil([&] { return js("got.filter(function (g) { return g[0] == 'ip'; }).length").toInt() == 2; }, 10s));
    // The verdicts may come in either order; sorting makes the comparison independent of it.
    EXPECT_EQ(jsText("JSON.stringify(got.filter(function (g) { return g[0] == 'ip'; }).sort())"),
              "[[\"ip\",\"127.0.0.1\",true],[\"ip\",\"127.0.0.300\",false]]");
    const QJsonArray stats =
        QJsonDocument::fromJson(js("backend.ipStats(); backend.data.value").toString().toUtf8()).array();
    ASSERT_EQ(stats.size(), 2);
    EXPECT_EQ(stats[0].toObject()["ip"].toString(), "127.0.0.1");
    // "{" is not valid JSON and must lead to a log line, not a fault.
    js("backend.pauseIPMon(); backend.resumeIPMon(); backend.runIPMon('{')");
    EXPECT_NE(logText().find("IPMon paused"), std::string::npos);
    EXPECT_NE(logText().find("IPMon started\n"), std::string::npos);
    EXPECT_NE(logText().find("wrong ip list format: "), std::string::npos);
    // Ends the link and the monitor while the server and the page they work with still exist;
    // server is a local and goes before TearDown runs.
    backend_->shutdown();
}

TEST_F(HostTest, ExecStartsOnlyProgramsOfTheProgramFolderOrThePath) {
    backend_->Init();
    startPage();
    // A program of the working directory is not looked at.
    {
        std::ofstream own(dir_.path + "/wardlog");
        own << "#!/bin/sh\ntouch started-from-cwd\n";
    }
    // Made executable, so that the lookup rule is the one thing keeping this program from being
    // started.
    fs::permissions(dir_.path + "/wardlog", fs::perms::owner_all);
    // The .exe ending is dropped before the lookup: true.exe starts the system's true. The camera
    // list is valid JSON, but its OnvifIP is a number, so it is refused as a wrong format.
    js("backend.exec('wardlog.exe'); backend.exec('true.exe'); backend.runPTZMon('[{\"OnvifIP\": 5}]')");
    const std::string log = logText();
    EXPECT_NE(log.find("wardlog.exe launch failed ("), std::string::npos) << log;
    EXPECT_NE(log.find("true.exe started"), std::string::npos) << log;
    EXPECT_NE(log.find("wrong cameras list format: "), std::string::npos) << log;
    // A script started by mistake would need a moment to leave its file, so the check waits before
    // it looks.
    serveFor(200ms);
    EXPECT_FALSE(fs::exists(dir_.path + "/started-from-cwd"));
}

// The real page in the real host against a server on 127.0.0.1 that speaks in Windows-1251: the
// settings (a plan picture, commands on) name the server, the tree reaches the device list, an
// alarm gives its entry the class "alarm" and a line in the event log, and a command chosen in the
// context menu reaches the server.
TEST_F(HostTest, TheRealPageShowsTheTreeAndAnAlarmAndSendsACommand) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    std::vector<QTcpSocket*> links;
    QObject::connect(&server, &QTcpServer::newConnection, [&] { links.push_back(server.nextPendingConnection()); });
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    ASSERT_TRUE(picture.save(QString::fromStdString(dir_.path + "/plan.png")));
    // The server was given a free port by the system, so the settings are written after listen()
    // and carry that number to the page.
    std::ofstream(dir_.path + "/wardview.json")
        << R"({"comboBackground": "plan.png", "commandMode": true, "port": )" << server.serverPort() << "}";
    backend_->Init();
    startPage("file://" + dir_.path + "/", "wardview.json");
    // No gatherData call is made here: the page connects by itself, using the port from its
    // settings.
    ASSERT_TRUE(waitUntil([&] { return links.size() == 1 && links[0]->bytesAvailable() > 0; })) << logText();
    // Empties the socket, so that got below collects what the page sends after this point.
    links[0]->readAll();

    const std::string tree =
        "<KavoPlusPacket type=\"InitialStatus\">\r\n"
        "<device id=\"0\" level=\"0\" type=\"0\" num1=\"0\" num2=\"0\" num3=\"0\" name=\"Комплекс\" lat=\"0.000000\" "
        "lon=\"0.000000\" description=\"\" dk=\"0\" option=\"0\">\r\n<states>\r\n<state id=\"1\" "
        "datetime=\"2026-12-17 07:00:00\" name=\"Норма\"/>\r\n</states>\r\n</device>\r\n"
        "<device id=\"1\" level=\"1\" type=\"4\" num1=\"1\" num2=\"2\" num3=\"3\" name=\"Выход &amp; &lt;1&gt;\" "
        "lat=\"0.000000\" lon=\"0.000000\" description=\"\" dk=\"0\" option=\"0\">\r\n<states>\r\n<state id=\"100\" "
        "datetime=\"2026-12-17 07:00:00\" name=\"Выключено\"/>\r\n</states>\r\n</device>\r\n"
        "<device id=\"2\" level=\"1\" type=\"3\" num1=\"1\" num2=\"2\" num3=\"4\" name=\"Датчик\" lat=\"0.000000\" "
        "lon=\"0.000000\" description=\"\" dk=\"0\" option=\"0\">\r\n<states>\r\n<state id=\"1\" "
        "datetime=\"2026-12-17 07:00:00\" name=\"Норма\"/>\r\n</states>\r\n</device>\r\n"
        "</KavoPlusPacket>\r\n";
    links[0]->write(QByteArray::fromStdString(kavox::text::toCp1251(tree)));
    // The packet holds three devices, so three options mean that the whole tree has arrived.
    ASSERT_TRUE(waitUntil([&] { return js("document.querySelectorAll('#devices-list option').length").toInt() == 3; }))
        << logText();
    // The option's value is d and the device id. Level 1 is indented by three no-break spaces, and
    // the XML entities come out as the plain characters & < >.
    EXPECT_EQ(jsText("document.querySelector('#devices-list option[value=d1]').textContent"),
              "\u00a0\u00a0\u00a0Выход & <1>");

    const std::string alarm =
        "<KavoPlusPacket type=\"EventsAndStates\">\r\n<device id=\"2\" level=\"1\" type=\"3\" num1=\"1\" num2=\"2\" "
        "num3=\"4\">\r\n<states>\r\n<state id=\"20\" datetime=\"2026-12-17 08:30:05\" name=\"Тревога\"/>\r\n"
        "</states>\r\n</device>\r\n</KavoPlusPacket>\r\n";
    links[0]->write(QByteArray::fromStdString(kavox::text::toCp1251(alarm)));
    // The alarm packet names the device by id 2 alone, and its state 20 is what turns the entry's
    // class into "alarm".
    ASSERT_TRUE(waitUntil(
        [&] { return jsText("document.querySelector('#devices-list option[value=d2]').className") == "alarm"; }));
    // The time is cut from the state's datetime. The device name is not in the alarm packet, so it
    // must have been kept from the tree.
    EXPECT_EQ(jsText("document.querySelector('#messages-log li').textContent"), "08:30:05 Датчик - Тревога");

    // The menu takes the device as type-num1-num2-num3: d4-1-2-3 is device 1 with type 4 and
    // numbers 1, 2, 3. Its second item sends command 101, which is what the expected packet holds.
    js("contextMenu('d4-1-2-3', 100, 100); document.querySelector('#context-menu li:nth-child(2)').click()");
    const std::string command =
        "<KavoPlusPacket type=\"Commands\"><Commands><Command id=\"101\"/><device id=\"1\" level=\"1\" type=\"4\" "
        "num1=\"1\" num2=\"2\" num3=\"3\"/></Commands></KavoPlusPacket>";
    std::string got;
    ASSERT_TRUE(waitUntil([&] {
        // TCP may deliver the packet in pieces or together with others, so the bytes are gathered
        // over the polls and searched as a whole.
        got += links[0]->readAll().toStdString();
        return got.find(command) != std::string::npos;
    })) << got;
    EXPECT_TRUE(faults_.empty());
    // Stops the link before the server, a local of this test, is destroyed.
    backend_->shutdown();
}

}  // namespace
}  // namespace kavox::view
