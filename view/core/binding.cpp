/*
 * Links a named object in the page with C++ methods. JS gives the script that creates the object;
 * its functions send scope, method and arguments as JSON through window.external.invoke. Call
 * takes such a text, checks it and runs the matching method. The way back is the text from
 * SyncJson: when the prompt returns a reply of that form, the script stores the data in the page
 * object and calls its render function if there is one.
 */
#include "view/core/binding.h"

#include "common/prompt.h"
#include "view/core/strictjson.h"

#include <algorithm>
#include <climits>

namespace kavox::view {

std::string MethodInfo::JSName() const {
    std::string s = Name;
    // "SetPage" becomes "setPage" in the page, but messages still carry the original Name, which
    // is what Call compares.
    if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
    return s;
}

std::string MethodInfo::JSArgs() const {
    std::string s;
    for (std::size_t i = 0; i < params.size(); ++i)
        s += (i ? ",a" : "a") + std::to_string(i);
    return s;
}

Binding::Binding(std::string name, std::vector<MethodInfo> methods, std::function<std::string()> fields)
    : name_(std::move(name)), methods_(std::move(methods)), fields_(std::move(fields)) {
    std::sort(methods_.begin(), methods_.end(),
              [](const MethodInfo& a, const MethodInfo& b) { return a.Name < b.Name; });
}

std::string Binding::JS() const {
    const std::string scope = JsonString(name_);
    // An invoke function already there is kept. Otherwise the script tries to add one to
    // window.external, and if that throws or has no effect, the second test replaces the whole
    // object.
    std::string js =
        "(function(){\n"
        "var invoke=function(record){\n"
        "  var reply=window.prompt(" +
        JsonString(kInvokePromptTag) +
        ",String(record));\n"
        "  if(reply===null||reply===undefined){return;}\n"
        "  var m=JSON.parse(reply);var o=window[m.scope];\n"
        "  o.data=m.data;if(o.render){o.render(m.data);}\n"
        "};\n"
        "try{if(!window.external||typeof "
        "window.external.invoke!=='function'){window.external.invoke=invoke;}}catch(e){}\n"
        "if(!window.external||typeof window.external.invoke!=='function'){window.external={invoke:invoke};}\n"
        "if(typeof window[" +
        scope + "]==='undefined'){window[" + scope +
        "]={};}\n"
        "var o=window[" +
        scope + "];\n";
    for (const MethodInfo& m : methods_) {
        // For two parameters the function takes a0,a1 and sends params:[a0,a1]. An argument the
        // page leaves out turns into null in the JSON, so the list keeps its length.
        js += "o[" + JsonString(m.JSName()) + "]=function(" + m.JSArgs() +
              "){window.external.invoke(JSON.stringify({scope:" + scope + ",method:" + JsonString(m.Name) +
              ",params:[" + m.JSArgs() + "]}));};\n";
    }
    js += "})();";
    return js;
}

std::string Binding::SyncJson() const {
    // fields_ must return finished JSON, since its text goes in as it is.
    return "{\"scope\":" + JsonString(name_) + ",\"data\":" + fields_() + "}";
}

bool Binding::Call(std::string_view text) const {
    const auto doc = json::Parse(text);
    if (!doc || doc->kind != json::Value::Kind::Object) return false;
    std::string scope, method;
    const json::Value* params = nullptr;
    for (const auto& [key, value] : doc->members) {
        if (json::SameKey(key, "scope")) {
            if (!json::ToText(value, scope)) return false;
        } else if (json::SameKey(key, "method")) {
            if (!json::ToText(value, method)) return false;
        } else if (json::SameKey(key, "params")) {
            if (value.kind != json::Value::Kind::Array && value.kind != json::Value::Kind::Null) return false;
            params = &value;
        }
    }
    if (scope != name_) return false;
    const auto found =
        std::find_if(methods_.begin(), methods_.end(), [&](const MethodInfo& m) { return m.Name == method; });
    if (found == methods_.end()) return false;
    const std::size_t given = params ? params->items.size() : 0;
    // Extra arguments are ignored. This test also guards the loop below: without a params key the
    // pointer is null, and only a method that takes no arguments gets past.
    if (given < found->Arity()) return false;
    std::vector<ParamValue> values;
    for (std::size_t i = 0; i < found->Arity(); ++i) {
        const json::Value& v = params->items[i];
        switch (found->params[i]) {
            case ParamType::Text: {
                std::string s;
                if (!json::ToText(v, s)) return false;
                values.emplace_back(std::move(s));
                break;
            }
            case ParamType::Integer: {
                int64_t n = 0;
                if (!json::ToInteger(v, INT_MIN, INT_MAX, n)) return false;
                values.emplace_back(n);
                break;
            }
            case ParamType::Boolean: {
                bool b = false;
                if (!json::ToBool(v, b)) return false;
                values.emplace_back(b);
                break;
            }
        }
    }
    // Reached only when every argument has converted, so a bad one leaves the method uncalled.
    found->run(values);
    return true;
}

}  // namespace kavox::view
