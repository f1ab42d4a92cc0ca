// The library's dynamic symbol table holds exactly the twelve calls and nothing else of ours.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// Defined dynamic symbols of a shared object, by nm -D --defined-only.
std::set<std::string> definedDynamicSymbols(const std::string& path) {
    std::set<std::string> names;
    const std::string cmd = "nm -D --defined-only '" + path + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    // Without a pipe the set stays empty, which can't equal the expected names, so the test still
    // fails.
    if (!p) return names;
    char line[1024];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        // fgets keeps the newline; left in, it would become part of the last column and no name
        // would match.
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        // The name is the last column: "0000000000001139 T InitDevice" gives "InitDevice". The
        // type letter is dropped, so exported data counts like functions.
        const size_t last = s.rfind(' ');
        names.insert(last == std::string::npos ? s : s.substr(last + 1));
    }
    // pclose waits for the command and returns its status, so a failing nm is reported along with
    // the command line.
    EXPECT_EQ(::pclose(p), 0) << cmd;
    return names;
}

TEST(SerbridgeExports, ExactlyTheTwelveCalls) {
    const std::set<std::string> expected = {"SendI2C",
                                            "ReceiveI2C",
                                            "GetShortInputBuffer",
                                            "GetLargeInputBuffer",
                                            "SendPacket",
                                            "SetUartMasterRate",
                                            "SetUartMasterTimeout",
                                            "GetUartStatus",
                                            "SetUartMasterInterval",
                                            "SaveUartSettings",
                                            "GetDeviceID",
                                            "InitDevice"};
    // Set equality ignores order but fails on a missing name as well as an extra one.
    EXPECT_EQ(definedDynamicSymbols(SERBRIDGE_LIBRARY_PATH), expected);
}

}  // namespace
