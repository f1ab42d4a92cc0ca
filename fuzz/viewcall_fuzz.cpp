// wardview's binding given any call record: at most one method runs, and only for a record whose
// parameters all converted; what it ran with, sent again as a fresh record, runs the same call,
// and its texts are valid UTF-8.
#include "common/prompt.h"
#include "fuzz/fuzzsupport.h"
#include "view/core/binding.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace kavox::view;

namespace {

// One call as its handler received it, with the parameters already converted, so the same call can
// be written out again and compared.
struct Ran {
    std::string method;
    std::vector<ParamValue> values;
};

// Gives the JSON literal for the alternative held. Text goes through JsonString so quotes and
// control bytes survive. Whatever is neither text nor integer must be bool, or std::get throws.
std::string encode(const ParamValue& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return kavox::JsonString(*s);
    if (const auto* n = std::get_if<int64_t>(&v)) return std::to_string(*n);
    return std::get<bool>(v) ? "true" : "false";
}

// The handlers append to ran by reference, so ran must outlive the binding.
Binding makeBinding(std::vector<Ran>& ran) {
    using P = ParamType;
    std::vector<MethodInfo> methods;
    const std::vector<std::pair<std::string, std::vector<P>>> table = {
        {"SendCommand", {P::Text}},
        {"LoadFile", {P::Text, P::Boolean}},
        {"GatherData", {P::Text, P::Integer, P::Integer}},
        {"SaveFile", {P::Text, P::Text, P::Boolean}},
        {"IpStats", {}},
    };
    for (const auto& [name, params] : table) {
        // The table is gone once this returns, so each handler keeps its own copy of the name and
        // parameter count.
        methods.push_back({name, params, [&ran, name = name, n = params.size()](const std::vector<ParamValue>& v) {
                               FUZZ_CHECK(v.size() == n);
                               ran.push_back({name, v});
                           }});
    }
    return Binding("backend", std::move(methods), [] { return std::string("{}"); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<Ran> ran;
    const Binding binding = makeBinding(ran);
    const bool called = binding.Call(text);
    FUZZ_CHECK(ran.size() == (called ? 1u : 0u));
    if (!called) return 0;
    // LoadFile run with the text a and true becomes
    // {"scope":"backend","method":"LoadFile","params":["a",true]}.
    std::string record = "{\"scope\":\"backend\",\"method\":" + kavox::JsonString(ran[0].method) + ",\"params\":[";
    for (std::size_t i = 0; i < ran[0].values.size(); ++i) {
        if (const auto* s = std::get_if<std::string>(&ran[0].values[i])) FUZZ_CHECK(fuzzsupport::decodeUtf8(*s));
        record += (i ? "," : "") + encode(ran[0].values[i]);
    }
    record += "]}";
    FUZZ_CHECK(binding.Call(record));
    // The handlers append to the same list, so the first call stays at index 0 and its repeat must
    // be index 1.
    FUZZ_CHECK(ran.size() == 2);
    FUZZ_CHECK(ran[1].method == ran[0].method && ran[1].values == ran[0].values);
    return 0;
}
