// The host object bound into the page as `backend`: the page's calls for files, its own embedded
// files, the module log, the window lock and position, and the end or restart of the module.
// It also holds the server link, the ping monitor and the camera monitor, whose threads reach the
// page only through the window's dispatch. Every call runs on the window's thread; its result is
// left in `value`, which reaches the page (with NeedRestart) in backend.data before the page's
// call returns.
#pragma once

#include "view/core/binding.h"
#include "view/core/configuration.h"
#include "view/core/ipmon.h"
#include "view/core/onvif.h"
#include "view/core/serverlink.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QTimer;

namespace kavox::view {

class WebView;

class Backend {
public:
    Backend(WebView* window, Configuration cfg);
    ~Backend();  // shutdown()

    // Before the loop: starts the clearing of the result slot. (The link, not yet connected, and
    // the ping monitor with the settings, each out of range one replaced by its default, exist
    // from the construction on.)
    void Init();
    // After the loop: ends every thread of the link and the monitors (bounded waits).
    void shutdown();

    // The page calls (public names as the page sees them with the first letter lower-cased).
    void DisableWindowControl(bool disable);
    void Exec(const std::string& path);
    void GatherData(const std::string& host, int port, int keepAlive);
    void SendCommand(const std::string& xml);
    void RunPTZMon(const std::string& list);
    void IpStats();
    void RunIPMon(const std::string& list);
    void PauseIPMon();
    void ResumeIPMon();
    void GetWindowPosition();
    void LoadAsset(const std::string& name);
    void LoadFile(const std::string& path, bool plain);
    void Log(const std::string& text);
    void Restart();
    void SaveFile(const std::string& path, const std::string& text, bool plain);
    void Terminate();

    bool needRestart() const;
    // The link could not start (its traffic log cannot be opened): the module ends with 1.
    bool failed() const { return failed_; }
    std::string value() const;
    const Configuration& configuration() const { return cfg_; }

    // The page's copy of the public fields: {"NeedRestart":...,"value":"..."}.
    std::string FieldsJson() const;
    // The method table of the binding, bound under the name "backend".
    std::shared_ptr<Binding> MakeBinding();

private:
    void setValue(std::string v, bool loaded);
    void purgeData();
    void ipEvent(const std::string& ip, bool online);
    void post(const std::string& script);
    void forward(std::shared_ptr<CamQueue> queue);

    WebView* w_;
    Configuration cfg_;
    mutable std::mutex mutex_;  // NeedRestart, Value and lastUpdate
    bool NeedRestart_ = false;
    std::string Value_;
    int64_t lastUpdate_ = 0;  // s since 1970 of the last successful load
    std::unique_ptr<XMLapi> api_;
    std::unique_ptr<Ipmon> monitor_;
    std::unique_ptr<CamMonitor> cameras_;
    bool connected_ = false;  // the link has been started
    bool failed_ = false;
    QTimer* purge_ = nullptr;
    std::atomic<bool> forwarding_{true};
    std::vector<std::thread> forwarders_;
};

}  // namespace kavox::view
