// Object records for the console tests: an object of a type with its three numbers and its name.
#pragma once

#include "server/tables/cfgobj.h"

#include <string>
#include <utility>

namespace kavox::consoletest {

inline kavox::tables::SCfgObj object(int type, int num1, int num2, int num3, std::string name = "Объект") {
    kavox::tables::SCfgObj o;
    o.Type = type;
    o.Num1 = num1;
    o.Num2 = num2;
    o.Num3 = num3;
    o.Name = std::move(name);
    return o;
}

}  // namespace kavox::consoletest
