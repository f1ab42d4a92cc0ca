#include "view/host/backend.h"

#include "common/prompt.h"
#include "view/core/assets.h"
#include "view/core/modulelog.h"
#include "view/host/webview.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

namespace kavox::view {
namespace {

// Writes text to path (created or truncated, 0644); "" or the reason of the failure.
std::string writeWhole(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return "open " + path + ": " + std::strerror(errno);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string why = "write " + path + ": " + std::strerror(errno);
            ::close(fd);
            return why;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) return "close " + path + ": " + std::strerror(errno);
    return "";
}

const std::string& text(const std::vector<ParamValue>& p, std::size_t i) {
    return std::get<std::string>(p[i]);
}
bool flag(const std::vector<ParamValue>& p, std::size_t i) {
    return std::get<bool>(p[i]);
}

}  // namespace

void Backend::setValue(std::string v, bool loaded) {
    std::lock_guard lock(mutex_);
    Value_ = std::move(v);
    if (loaded) lastUpdate_ = static_cast<int64_t>(std::time(nullptr));
}

bool Backend::needRestart() const {
    std::lock_guard lock(mutex_);
    return NeedRestart_;
}

std::string Backend::value() const {
    std::lock_guard lock(mutex_);
    return Value_;
}

std::string Backend::FieldsJson() const {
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
    if (!in || in.bad() || !plain) {
        // Scrambled plan files are read once their format is built; until then nothing is read.
        setValue("", false);
        return;
    }
    setValue(all.str(), true);
}

void Backend::Log(const std::string& text) {
    view::Log(text);
}

void Backend::Restart() {
    {
        std::lock_guard lock(mutex_);
        NeedRestart_ = true;
    }
    w_->terminate();
}

void Backend::SaveFile(const std::string& path, const std::string& text, bool plain) {
    const std::string error = plain ? writeWhole(path, text) : "scrambled files are not written by this version";
    if (error.empty())
        view::Log(path + " saved");
    else
        view::Log(path + " not saved: " + error);
    setValue(error, false);
}

void Backend::Terminate() {
    w_->terminate();
}

std::shared_ptr<Binding> Backend::MakeBinding() {
    using P = ParamType;
    std::vector<MethodInfo> methods = {
        {"DisableWindowControl", {P::Boolean}, [this](const auto& p) { DisableWindowControl(flag(p, 0)); }},
        {"GetWindowPosition", {}, [this](const auto&) { GetWindowPosition(); }},
        {"LoadAsset", {P::Text}, [this](const auto& p) { LoadAsset(text(p, 0)); }},
        {"LoadFile", {P::Text, P::Boolean}, [this](const auto& p) { LoadFile(text(p, 0), flag(p, 1)); }},
        {"Log", {P::Text}, [this](const auto& p) { Log(text(p, 0)); }},
        {"Restart", {}, [this](const auto&) { Restart(); }},
        {"SaveFile",
         {P::Text, P::Text, P::Boolean},
         [this](const auto& p) { SaveFile(text(p, 0), text(p, 1), flag(p, 2)); }},
        {"Terminate", {}, [this](const auto&) { Terminate(); }},
    };
    return std::make_shared<Binding>("backend", std::move(methods), [this] { return FieldsJson(); });
}

}  // namespace kavox::view
