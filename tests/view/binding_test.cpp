// The binding's method table: page names, the call record, strict parameter conversion, the
// silent no-op on anything that is not a valid call, and the page copy after a call.
#include "view/core/binding.h"

#include <gtest/gtest.h>

namespace kavox::view {
namespace {

// A bound object that records the calls it receives.
struct Recorder {
    std::vector<std::string> calls;
    bool NeedRestart = false;

    // The handlers and the state function capture this, so the Recorder must outlive the Binding
    // and stay at its address. The tests declare r before b, which destroys b first.
    Binding binding() {
        using P = ParamType;
        // These helpers are locals, so the handlers that use them copy them with [=, this] and can
        // still run after binding() has returned. std::get throws if the variant holds another
        // type, so a wrongly converted parameter fails the test instead of being recorded.
        auto text = [](const std::vector<ParamValue>& p, std::size_t i) { return std::get<std::string>(p[i]); };
        auto num = [](const std::vector<ParamValue>& p, std::size_t i) {
            return std::to_string(std::get<int64_t>(p[i]));
        };
        auto flag = [](const std::vector<ParamValue>& p, std::size_t i) {
            return std::get<bool>(p[i]) ? "true" : "false";
        };
        // The methods are handed over out of name order, SendCommand first, so the order test sees
        // sorting done by Binding and not merely the order of this list.
        return Binding(
            "backend",
            {
                {"SendCommand", {P::Text}, [=, this](const auto& p) { calls.push_back("SendCommand " + text(p, 0)); }},
                {"LoadFile",
                 {P::Text, P::Boolean},
                 [=, this](const auto& p) { calls.push_back("LoadFile " + text(p, 0) + " " + flag(p, 1)); }},
                {"GatherData",
                 {P::Text, P::Integer, P::Integer},
                 [=, this](const auto& p) {
                     calls.push_back("GatherData " + text(p, 0) + " " + num(p, 1) + " " + num(p, 2));
                 }},
                {"IpStats", {}, [this](const auto&) { calls.push_back("IpStats"); }},
            },
            [this] {
                // Evaluated when the page copy is made, so it reports NeedRestart as it stands at
                // that moment.
                return std::string("{\"NeedRestart\":") + (NeedRestart ? "true" : "false") + ",\"value\":\"v\"}";
            });
    }
};

TEST(Binding, MethodTableIsOrderedByNameWithPageNamesAndParameters) {
    Recorder r;
    const Binding b = r.binding();
    std::vector<std::string> names, js, args;
    for (const auto& m : b.Methods()) {
        names.push_back(m.Name);
        js.push_back(m.JSName());
        args.push_back(m.JSArgs());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"GatherData", "IpStats", "LoadFile", "SendCommand"}));
    EXPECT_EQ(js, (std::vector<std::string>{"gatherData", "ipStats", "loadFile", "sendCommand"}));
    // Argument names are numbered by position, and a method without parameters gives an empty
    // string rather than dropping out of the list.
    EXPECT_EQ(args, (std::vector<std::string>{"a0,a1,a2", "", "a0,a1", "a0"}));
    const std::string stub = b.JS();
    // The page calls gatherData, but the record it sends carries GatherData. Call matches that
    // table name with regard to case, so a stub that sent the page name would have its calls
    // ignored.
    EXPECT_NE(stub.find("o[\"gatherData\"]=function(a0,a1,a2){window.external.invoke(JSON.stringify({scope:\"backend\","
                        "method:\"GatherData\",params:[a0,a1,a2]}));};"),
              std::string::npos);
    EXPECT_NE(stub.find("o[\"ipStats\"]=function(){window.external.invoke(JSON.stringify({scope:\"backend\","
                        "method:\"IpStats\",params:[]}));};"),
              std::string::npos);
}

// Surplus parameters are dropped and missing ones refuse the call. null becomes the empty string
// or false. An integer must be written without fraction or exponent and fit 32 signed bits: 1e3 is
// refused although it equals 1000, and -2147483648 passes while 2147483648 does not.
TEST(Binding, CallsRunOnlyWhenTheRecordAndEveryParameterFit) {
    struct Case {
        std::string record;
        // Also decides the expected return value of Call. The null text case expects "SendCommand
        // " with its trailing blank, the empty argument after the separator.
        std::string ran;  // "" when the call must be ignored
    } cases[] = {
        {R"({"scope":"backend","method":"SendCommand","params":["x"]})", "SendCommand x"},
        {R"({"scope":"backend","method":"sendCommand","params":["x"]})", ""},  // page name, not the method's
        {R"({"scope":"Backend","method":"SendCommand","params":["x"]})", ""},
        {R"({"method":"SendCommand","params":["x"]})", ""},
        {R"({"scope":"backend","method":"SendCommand","params":[]})", ""},  // too few
        {R"({"scope":"backend","method":"SendCommand","params":["x","surplus",3]})", "SendCommand x"},
        {R"({"scope":"backend","method":"SendCommand","params":[null]})", "SendCommand "},
        {R"({"scope":"backend","method":"SendCommand","params":[5]})", ""},
        {R"({"scope":"backend","method":"LoadFile","params":["p",null]})", "LoadFile p false"},  // loadFile(path)
        {R"({"scope":"backend","method":"LoadFile","params":["p",true]})", "LoadFile p true"},
        {R"({"scope":"backend","method":"LoadFile","params":["p",1]})", ""},
        {R"({"scope":"backend","method":"GatherData","params":["127.0.0.1",1973,5]})", "GatherData 127.0.0.1 1973 5"},
        {R"({"scope":"backend","method":"GatherData","params":["127.0.0.1","1973",5]})", ""},  // port as text
        {R"({"scope":"backend","method":"GatherData","params":["127.0.0.1",1973.5,5]})", ""},
        {R"({"scope":"backend","method":"GatherData","params":["127.0.0.1",1e3,5]})", ""},
        {R"({"scope":"backend","method":"GatherData","params":["127.0.0.1",2147483648,5]})", ""},
        {R"({"scope":"backend","method":"GatherData","params":["h",-2147483648,0]})", "GatherData h -2147483648 0"},
        {R"({"scope":"backend","method":"IpStats","params":[]})", "IpStats"},
        {R"({"scope":"backend","method":"IpStats"})", "IpStats"},
        {R"({"scope":"backend","method":"SendCommand","params":"x"})", ""},
        {R"({"scope":"backend","method":"Missing","params":[]})", ""},
        {R"({"scope":"backend","method":"SendCommand","params":["x"])", ""},  // not JSON
        {R"(["backend","SendCommand",["x"]])", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        // A new Recorder for each case keeps an earlier call from being taken for this one's.
        Recorder r;
        const Binding b = r.binding();
        EXPECT_EQ(b.Call(c.record), !c.ran.empty()) << c.record;
        if (c.ran.empty())
            EXPECT_TRUE(r.calls.empty()) << c.record;
        else
            EXPECT_EQ(r.calls, std::vector<std::string>{c.ran}) << c.record;
    }
}

TEST(Binding, PageCopyCarriesTheFreshFields) {
    Recorder r;
    const Binding b = r.binding();
    EXPECT_EQ(b.SyncJson(), R"({"scope":"backend","data":{"NeedRestart":false,"value":"v"}})");
    // Changed after the Binding was built: the second copy must show true, which fails if the
    // state were captured once at construction.
    r.NeedRestart = true;
    EXPECT_EQ(b.SyncJson(), R"({"scope":"backend","data":{"NeedRestart":true,"value":"v"}})");
}

}  // namespace
}  // namespace kavox::view
