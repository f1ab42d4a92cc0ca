// wardview's settings reader given any file: a failed read leaves the record empty; a read that
// succeeds gives texts in valid UTF-8, and the record written back as JSON (keys in any letter
// case) reads back the same.
#include "common/prompt.h"
#include "fuzz/fuzzsupport.h"
#include "view/core/configuration.h"

#include <cstdint>
#include <string>

using kavox::JsonString;
using kavox::view::Configuration;

namespace {

bool same(const Configuration& a, const Configuration& b) {
    return a.Host == b.Host && a.Port == b.Port && a.LogXML == b.LogXML && a.PingWorkers == b.PingWorkers &&
           a.PingTimeout == b.PingTimeout && a.PingInterval == b.PingInterval && a.PingThreshold == b.PingThreshold &&
           a.SecurityBackground == b.SecurityBackground && a.NetworkBackground == b.NetworkBackground &&
           a.ComboBackground == b.ComboBackground && a.WndLeft == b.WndLeft && a.WndTop == b.WndTop &&
           a.WndWidth == b.WndWidth && a.WndHeight == b.WndHeight && a.Maximized == b.Maximized;
}

// The record as the page would write it (lower camel case), with a key it does not know.
std::string write(const Configuration& c) {
    auto n = [](auto v) { return std::to_string(v); };
    return "{\"host\":" + JsonString(c.Host) + ",\"PORT\":" + n(c.Port) + ",\"logxml\":" + JsonString(c.LogXML) +
           ",\"pingWorkers\":" + n(c.PingWorkers) + ",\"pingTimeout\":" + n(c.PingTimeout) +
           ",\"pingInterval\":" + n(c.PingInterval) + ",\"pingThreshold\":" + n(c.PingThreshold) +
           ",\"securityBackground\":" + JsonString(c.SecurityBackground) +
           ",\"networkBackground\":" + JsonString(c.NetworkBackground) +
           ",\"comboBackground\":" + JsonString(c.ComboBackground) + ",\"wndLeft\":" + n(c.WndLeft) +
           ",\"wndTop\":" + n(c.WndTop) + ",\"wndWidth\":" + n(c.WndWidth) + ",\"wndHeight\":" + n(c.WndHeight) +
           ",\"maximized\":" + (c.Maximized ? "true" : "false") + ",\"areas\":[1,{\"x\":null}]}";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Configuration c;
    c.Host = "before";
    const std::string error = c.parse(text);
    if (!error.empty()) {
        FUZZ_CHECK(same(c, Configuration{}));
        return 0;
    }
    for (const std::string* s : {&c.Host, &c.LogXML, &c.SecurityBackground, &c.NetworkBackground, &c.ComboBackground})
        FUZZ_CHECK(fuzzsupport::decodeUtf8(*s));
    Configuration again;
    FUZZ_CHECK(again.parse(write(c)).empty());
    FUZZ_CHECK(same(c, again));
    return 0;
}
