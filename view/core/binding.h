// The binding of one host object into the page: every public method becomes a page function of
// the same name with its first letter lower-cased, which sends one JSON call record
// {"scope":<bound name>,"method":<method name>,"params":[...]} to the host. The host runs the
// method when the record names it exactly and every parameter converts strictly to its type;
// anything else is ignored without a word. After each call that ran, the page's copy of the
// object's public fields (<name>.data) is replaced before the page's call returns.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kavox::view {

enum class ParamType { Text, Integer, Boolean };

// One converted parameter: std::string for Text, int64_t for Integer (within int's range), bool.
using ParamValue = std::variant<std::string, int64_t, bool>;

struct MethodInfo {
    std::string Name;               // public name, e.g. "GatherData"
    std::vector<ParamType> params;  // in order
    std::function<void(const std::vector<ParamValue>&)> run;

    std::size_t Arity() const { return params.size(); }
    std::string JSName() const;  // "gatherData"
    std::string JSArgs() const;  // "a0,a1,a2"; empty without parameters
};

class Binding {
public:
    // fields gives the JSON object of the bound object's public fields (its page copy).
    Binding(std::string name, std::vector<MethodInfo> methods, std::function<std::string()> fields);

    const std::string& Name() const { return name_; }
    const std::vector<MethodInfo>& Methods() const { return methods_; }  // ordered by name

    // The page script that defines the bound name's functions and the page's end of the channel.
    std::string JS() const;
    // The JSON the page's end of the channel applies after a call that ran:
    // {"scope":<name>,"data":<fields>}.
    std::string SyncJson() const;
    // True when text is a call of this binding and the method ran.
    bool Call(std::string_view text) const;

private:
    std::string name_;
    std::vector<MethodInfo> methods_;
    std::function<std::string()> fields_;
};

// The text the page passes as the message of its prompt() for each call record, so the host can
// tell a call from any other prompt.
inline constexpr char kInvokePromptTag[] = "wardview-invoke";

}  // namespace kavox::view
