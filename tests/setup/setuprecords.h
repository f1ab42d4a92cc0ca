// Object records for the configurator's tests: a type and its three address numbers.
#pragma once

#include "common/kavoxini/kavoxini.h"

#include <string>

namespace kavox::setup::testing {

inline ini::ObjectRecord rec(int type, int n1, int n2, int n3, std::string name = "x") {
    ini::ObjectRecord r;
    r.Type = type;
    r.Num1 = n1;
    r.Num2 = n2;
    r.Num3 = n3;
    r.Name = std::move(name);
    return r;
}

}  // namespace kavox::setup::testing
