/*
 * Turns JSON settings text into a Configuration record and picks the settings file's name. A
 * static table pairs each key with a function that checks a value and stores it through a pointer
 * to member, so decoding walks the object's members and searches the table for each. read() loads
 * the file's bytes and hands them to parse(); both reset the record first and return errors as
 * text.
 */
#include "view/core/configuration.h"

#include "view/core/strictjson.h"

#include <climits>
#include <fstream>
#include <functional>
#include <sstream>

namespace kavox::view {
namespace {

using json::Value;

// One settings field: its key and how a value is stored into the record.
struct Field {
    const char* key;
    std::function<bool(Configuration&, const Value&)> store;
};

auto textField(std::string Configuration::*member) {
    return [member](Configuration& c, const Value& v) { return json::ToText(v, c.*member); };
}

// The limits must fit T, because the checked 64-bit number is narrowed to it without another test.
// A value that fails the check leaves the member as it was.
template <typename T>
auto integerField(T Configuration::*member, int64_t min, int64_t max) {
    return [member, min, max](Configuration& c, const Value& v) {
        int64_t n = 0;
        if (!json::ToInteger(v, min, max, n)) return false;
        c.*member = static_cast<T>(n);
        return true;
    };
}

auto intField(int Configuration::*member) {
    return integerField(member, INT_MIN, INT_MAX);
}

const std::vector<Field>& fields() {
    // Built on the first call and shared afterwards. A new setting needs a row here as well as its
    // member, or its key is skipped like an unknown one.
    static const std::vector<Field> table = {
        {"Host", textField(&Configuration::Host)},
        {"Port", intField(&Configuration::Port)},
        {"LogXML", textField(&Configuration::LogXML)},
        {"PingWorkers", intField(&Configuration::PingWorkers)},
        {"PingTimeout", integerField(&Configuration::PingTimeout, 0, UINT32_MAX)},
        {"PingInterval", integerField(&Configuration::PingInterval, INT64_MIN, INT64_MAX)},
        {"PingThreshold", intField(&Configuration::PingThreshold)},
        {"SecurityBackground", textField(&Configuration::SecurityBackground)},
        {"NetworkBackground", textField(&Configuration::NetworkBackground)},
        {"ComboBackground", textField(&Configuration::ComboBackground)},
        {"WndLeft", intField(&Configuration::WndLeft)},
        {"WndTop", intField(&Configuration::WndTop)},
        {"WndWidth", intField(&Configuration::WndWidth)},
        {"WndHeight", intField(&Configuration::WndHeight)},
        {"Maximized", [](Configuration& c, const Value& v) { return json::ToBool(v, c.Maximized); }},
    };
    return table;
}

}  // namespace

std::string Configuration::parse(std::string_view text) {
    *this = Configuration{};
    std::string error;
    const auto doc = json::Parse(text, &error);
    if (!doc) return error;
    if (doc->kind == Value::Kind::Null) return "";  // no settings at all: every field stays empty
    if (doc->kind != Value::Kind::Object)
        return std::string("settings: an object is expected, not ") + json::KindName(doc->kind);
    // Values are collected in a separate record, so a bad one halfway through the object cannot
    // leave *this partly filled.
    Configuration read;
    for (const auto& [key, value] : doc->members) {
        for (const Field& f : fields()) {
            if (!json::SameKey(key, f.key)) continue;
            if (!f.store(read, value))
                return std::string("settings: key \"") + key + "\" cannot take a " + json::KindName(value.kind) +
                       " value" + (value.kind == Value::Kind::Number ? " " + value.text : "");
            break;
        }
    }
    *this = std::move(read);
    return "";
}

std::string Configuration::read(const std::string& name) {
    *this = Configuration{};
    std::ifstream in(name, std::ios::binary);
    if (!in) return "open " + name + ": the file cannot be opened";
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad()) return "read " + name + ": the file cannot be read";
    return parse(all.str());
}

std::string SettingsFileName(const std::vector<std::string>& args) {
    // Words passed as separate arguments make the count larger than 2, so -c and my.json given
    // apart yield the default name.
    if (args.size() != 2 || args[1].empty()) return kDefaultSettingsFile;
    const std::string& arg = args[1];
    const auto end = arg.find_last_not_of(' ');
    if (end == std::string::npos) return kDefaultSettingsFile;  // blanks only: no word
    const auto blank = arg.rfind(' ', end);
    // For "-c my.json" end is 9 and blank is 2, so start is 3 and the 7 characters "my.json" are
    // returned.
    const std::size_t start = blank == std::string::npos ? 0 : blank + 1;
    return arg.substr(start, end - start + 1);
}

}  // namespace kavox::view
