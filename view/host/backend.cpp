/*
 * Carries out the page's calls and brings events from worker threads back to the page. MakeBinding
 * maps call names to methods, which leave any result in Value_ through setValue, and FieldsJson
 * then hands that slot and the restart flag to the page. The link, the ping monitor and the camera
 * forwarders run scripts in the page only through post. The mutex guards the slot, its load time
 * and the restart flag; the other plain members rely on calls staying on the window's thread. Init
 * comes before the event loop and shutdown after it, while the window still exists.
 */
#include "view/host/backend.h"

#include "common/prompt.h"
#include "view/core/assets.h"
#include "view/core/modulelog.h"
#include "view/core/pagecalls.h"
#include "view/core/scramble.h"
#include "view/core/svgprepare.h"
#include "view/host/webview.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QTimer>

#include "common/paths.h"
#include "common/processlauncher.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

namespace kavox::view {
namespace {

// Writes text to path as a whole: a new file beside it (0644) renamed over it, so a failed write
// leaves the old file as it was. "" or the reason of the failure.
std::string writeWhole(const std::string& path, const std::string& text) {
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) return file.errorString().toStdString();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    // A short write counts as a failure. The reason is copied before cancelWriting, and without a
    // commit the target file is not replaced.
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        const std::string why = file.errorString().toStdString();
        file.cancelWriting();
        return why;
    }
    if (!file.commit()) return file.errorString().toStdString();
    return "";
}

int64_t secondsNow() {
    return static_cast<int64_t>(std::time(nullptr));
}

// Returns a reference into p, so it holds only as long as the parameter list. std::get throws if
// the slot has another type, as in the two readers below.
const std::string& text(const std::vector<ParamValue>& p, std::size_t i) {
    return std::get<std::string>(p[i]);
}
bool flag(const std::vector<ParamValue>& p, std::size_t i) {
    return std::get<bool>(p[i]);
}

int64_t integer(const std::vector<ParamValue>& p, std::size_t i) {
    return std::get<int64_t>(p[i]);
}

}  // namespace

// The callbacks keep this, so the object must stay at one address until shutdown has ended the
// threads. cfg has been moved from by the time the body runs, which is why the body reads cfg_.
Backend::Backend(WebView* window, Configuration cfg) : w_(window), cfg_(std::move(cfg)) {
    // The link is not connected and the monitors watch nothing until the page asks.
    api_ =
        std::make_unique<XMLapi>([this](const std::string& s) { post(s); }, [](const std::string& l) { view::Log(l); });
    monitor_ = std::make_unique<Ipmon>(
        [this](const std::string& ip, bool online) { ipEvent(ip, online); }, [](const std::string& l) { view::Log(l); },
        ClampIpmonSettings(cfg_.PingWorkers, cfg_.PingTimeout, cfg_.PingInterval, cfg_.PingThreshold));
    cameras_ = std::make_unique<CamMonitor>([](const std::string& l) { view::Log(l); });
}

// On a normal end runModule has already called shutdown; the nulled purge_ and the emptied
// forwarders_ keep this second pass from deleting or joining twice.
Backend::~Backend() {
    shutdown();
}

void Backend::post(const std::string& script) {
    WebView* w = w_;
    // The task holds its own copies of the window pointer and the script, so it needs neither this
    // object nor the caller's string when it runs; the window must still exist.
    w->dispatch([w, script] { w->eval(script); });
}

void Backend::Init() {
    if (purge_) return;
    // The slot is cleared on the window's thread, between page calls.
    purge_ = new QTimer(w_);
    // The window is the timer's parent, but shutdown deletes the timer earlier, so no tick can
    // reach a Backend that is gone.
    purge_->setInterval(kPurgeIntervalMs);
    QObject::connect(purge_, &QTimer::timeout, purge_, [this] { purgeData(); });
    purge_->start();
    purgeData();
}

void Backend::shutdown() {
    delete purge_;
    purge_ = nullptr;
    // This must come before the joins, since forward loops as long as the flag is set. It is not
    // set again, so shutdown is final for the forwarders.
    forwarding_ = false;
    if (cameras_) cameras_->stop();
    for (std::thread& t : forwarders_)
        t.join();
    forwarders_.clear();
    if (api_) api_->stop();
    if (monitor_) monitor_->stop();
}

void Backend::purgeData() {
    std::lock_guard lock(mutex_);
    // Only a load that succeeded moves lastUpdate_; results such as a window position or a save
    // error leave it alone.
    if (PurgeDue(secondsNow(), lastUpdate_)) Value_.clear();
}

void Backend::ipEvent(const std::string& ip, bool online) {
    post("handlers.ipEvent(" + JsonString(ip) + (online ? ", true)" : ", false)"));
}

void Backend::Exec(const std::string& path) {
    const std::string name = ExecProgramName(path);
    const char* envPath = std::getenv("PATH");
    const std::string program = FindProgram(name, ProgramFolder(), envPath ? envPath : "");
    // This text is logged when the search finds nothing; otherwise the launcher gets the chance to
    // fill in its own reason. The program is started without arguments.
    std::string error = "no program " + name + " in the program folder or on the search path";
    if (!program.empty() && GetProcessLauncher().startDetached(program, {}, "", &error) > 0) {
        view::Log(path + " started");
        return;
    }
    view::Log(path + " launch failed (" + error + ")");
}

void Backend::GatherData(const std::string& host, int port, int keepAlive) {
    // The address is set before either branch, so both the first start and a later Reset work with
    // the new server.
    api_->setServer(host, port, keepAlive);
    if (connected_) {
        api_->Reset();
        return;
    }
    // Set before Run and kept even if Run fails. In that case the loop is told to end, and
    // runModule reads failed() to return the failure code.
    connected_ = true;
    if (!api_->Run(cfg_.LogXML)) {
        failed_ = true;
        QCoreApplication::exit(1);
    }
}

void Backend::SendCommand(const std::string& xml) {
    api_->SendCommand(xml);
}

void Backend::RunPTZMon(const std::string& list) {
    std::string error;
    auto cameras = DecodeCameraList(list, error);
    if (!cameras) {
        view::Log("wrong cameras list format: " + error);
        return;
    }
    // Taken now because the list is moved into the monitor on the next line.
    const std::size_t count = cameras->size();
    auto queue = cameras_->Run(std::move(*cameras));
    view::Log("Watching for " + std::to_string(count) + " ONVIF device(s)");
    // The thread holds its own share of the queue, so the queue lives until forward returns. Every
    // accepted list adds a thread, and shutdown joins them all.
    forwarders_.emplace_back([this, queue] { forward(queue); });
}

void Backend::forward(std::shared_ptr<CamQueue> queue) {
    while (forwarding_) {
        // The limited wait lets the thread look at forwarding_ about five times a second even when
        // no camera changes, which keeps the join in shutdown short.
        auto changed = queue->receive(std::chrono::milliseconds(200));
        if (!changed) continue;
        for (const CamInfo& cam : *changed)
            post(PtzEventScript(cam));
    }
}

void Backend::IpStats() {
    setValue(monitor_->JSON(), false);
}

void Backend::RunIPMon(const std::string& list) {
    std::string error;
    const auto addresses = DecodeAddressList(list, error);
    // A list that can't be decoded is only logged; the monitor goes on with what it had.
    if (!addresses) {
        view::Log("wrong ip list format: " + error);
        return;
    }
    monitor_->Run(*addresses);
}

void Backend::PauseIPMon() {
    monitor_->Pause();
    view::Log("IPMon paused");
}

void Backend::ResumeIPMon() {
    monitor_->Resume();
    view::Log("IPMon started");
}

void Backend::setValue(std::string v, bool loaded) {
    std::lock_guard lock(mutex_);
    Value_ = std::move(v);
    // loaded is true only from LoadAsset and LoadFile on success, and starts the age that
    // purgeData checks.
    if (loaded) lastUpdate_ = static_cast<int64_t>(std::time(nullptr));
}

bool Backend::needRestart() const {
    std::lock_guard lock(mutex_);
    return NeedRestart_;
}

std::string Backend::value() const {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock; a reference would be read after the lock is gone.
    return Value_;
}

std::string Backend::FieldsJson() const {
    // One lock covers both fields, so the page gets a pair that belongs together.
    std::lock_guard lock(mutex_);
    return std::string("{\"NeedRestart\":") + (NeedRestart_ ? "true" : "false") + ",\"value\":" + JsonString(Value_) +
           "}";
}

void Backend::DisableWindowControl(bool disable) {
    if (disable)
        w_->disableWindowControl();
    else
        w_->enableWindowControl();
}

void Backend::GetWindowPosition() {
    const Placement p = w_->getPlacement();
    // Five numbers with spaces between: left 10, top 20, 1280 by 720 and show 3 give "10 20 1280
    // 720 1". Show 3 is the value runModule passes for a maximized window.
    setValue(std::to_string(p.left) + " " + std::to_string(p.top) + " " + std::to_string(p.width) + " " +
                 std::to_string(p.height) + " " + (p.show == 3 ? "1" : "0"),
             false);
}

void Backend::LoadAsset(const std::string& name) {
    std::string bytes, error;
    if (Asset(name, bytes, error))
        setValue(std::move(bytes), true);
    else
        setValue("", false);
}

void Backend::LoadFile(const std::string& path, bool plain) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    if (in) all << in.rdbuf();
    // An empty file is not a failure here: copying nothing sets the fail bit of all, not of in, so
    // the result is "" but counts as loaded.
    if (!in || in.bad()) {
        setValue("", false);
        return;
    }
    setValue(plain ? all.str() : descramble(all.str()), true);
}

void Backend::Log(const std::string& text) {
    view::Log(text);
}

void Backend::Restart() {
    {
        std::lock_guard lock(mutex_);
        // The lock ends with this block, before terminate: a page call made during the close takes
        // the same mutex, which can't be locked twice by one thread.
        NeedRestart_ = true;
    }
    w_->terminate();
}

void Backend::SaveFile(const std::string& path, const std::string& text, bool plain) {
    const std::string error = writeWhole(path, plain ? text : scramble(text));
    if (error.empty())
        view::Log(path + " saved");
    else
        view::Log(path + " save failed: " + error);
    // For a save, "" in the slot means success and any other text is the reason of the failure.
    setValue(error, false);
}

void Backend::Terminate() {
    w_->terminate();
}

std::shared_ptr<Binding> Backend::MakeBinding() {
    using P = ParamType;
    // The types listed for a method must match the reader used at the same index in its handler:
    // text for Text, flag for Boolean, integer for Integer.
    std::vector<MethodInfo> methods = {
        {"DisableWindowControl", {P::Boolean}, [this](const auto& p) { DisableWindowControl(flag(p, 0)); }},
        {"Exec", {P::Text}, [this](const auto& p) { Exec(text(p, 0)); }},
        {"GatherData",
         {P::Text, P::Integer, P::Integer},
         [this](const auto& p) {
             GatherData(text(p, 0), static_cast<int>(integer(p, 1)), static_cast<int>(integer(p, 2)));
         }},
        {"GetWindowPosition", {}, [this](const auto&) { GetWindowPosition(); }},
        {"IpStats", {}, [this](const auto&) { IpStats(); }},
        {"LoadAsset", {P::Text}, [this](const auto& p) { LoadAsset(text(p, 0)); }},
        {"LoadFile", {P::Text, P::Boolean}, [this](const auto& p) { LoadFile(text(p, 0), flag(p, 1)); }},
        {"Log", {P::Text}, [this](const auto& p) { Log(text(p, 0)); }},
        {"PauseIPMon", {}, [this](const auto&) { PauseIPMon(); }},
        {"Restart", {}, [this](const auto&) { Restart(); }},
        {"ResumeIPMon", {}, [this](const auto&) { ResumeIPMon(); }},
        {"RunIPMon", {P::Text}, [this](const auto& p) { RunIPMon(text(p, 0)); }},
        {"RunPTZMon", {P::Text}, [this](const auto& p) { RunPTZMon(text(p, 0)); }},
        {"SaveFile",
         {P::Text, P::Text, P::Boolean},
         [this](const auto& p) { SaveFile(text(p, 0), text(p, 1), flag(p, 2)); }},
        {"SendCommand", {P::Text}, [this](const auto& p) { SendCommand(text(p, 0)); }},
        {"Terminate", {}, [this](const auto&) { Terminate(); }},
    };
    // The handlers and the field reader keep this, so the binding must not be called after the
    // Backend is destroyed.
    return std::make_shared<Binding>("backend", std::move(methods), [this] { return FieldsJson(); });
}

}  // namespace kavox::view
