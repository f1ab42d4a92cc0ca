// The host object bound into the page as `backend`: the page's calls for files, its own embedded
// files, the module log, the window lock and position, and the end or restart of the module.
// Every call runs on the window's thread; its result is left in `value`, which reaches the page
// (with NeedRestart) in backend.data before the page's call returns.
#pragma once

#include "view/core/binding.h"
#include "view/core/configuration.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace kavox::view {

class WebView;

class Backend {
public:
    Backend(WebView* window, Configuration cfg) : w_(window), cfg_(std::move(cfg)) {}

    // The page calls (public names as the page sees them with the first letter lower-cased).
    void DisableWindowControl(bool disable);
    void GetWindowPosition();
    void LoadAsset(const std::string& name);
    void LoadFile(const std::string& path, bool plain);
    void Log(const std::string& text);
    void Restart();
    void SaveFile(const std::string& path, const std::string& text, bool plain);
    void Terminate();

    bool needRestart() const;
    std::string value() const;
    const Configuration& configuration() const { return cfg_; }

    // The page's copy of the public fields: {"NeedRestart":...,"value":"..."}.
    std::string FieldsJson() const;
    // The method table of the binding, bound under the name "backend".
    std::shared_ptr<Binding> MakeBinding();

private:
    void setValue(std::string v, bool loaded);

    WebView* w_;
    Configuration cfg_;
    mutable std::mutex mutex_;  // NeedRestart, Value and lastUpdate
    bool NeedRestart_ = false;
    std::string Value_;
    int64_t lastUpdate_ = 0;  // s since 1970 of the last successful load
};

}  // namespace kavox::view
