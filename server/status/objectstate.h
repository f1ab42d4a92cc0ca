// The current state of one configured object as integration clients see it: one state code read
// from the device tables by a rule per object type, a control flag, and the state's name.
//
// Addresses come from kavox.ini and are checked here against the table dimensions: an object whose
// address lies outside them (line 0, a Pemo-IP output 5, a unit past the device's 200) reads no
// table and is reported like an object without a state rule (code 0, under control).
#pragma once

#include "server/journal/eventtexts.h"
#include "server/tables/tables.h"

#include <string>
#include <string_view>

namespace kavox::status {

// State codes the rules produce themselves.
inline constexpr int kBlockOutputOn = 101;   // block output switched on
inline constexpr int kBlockOutputOff = 100;  // block output switched off

struct ObjectState {
    int code = 0;              // state code (the event code space)
    bool controlled = true;    // false: reported as the fixed "control off" state
    bool barrierInput = false; // a type-11 object whose Pemo-IP element drives a barrier
};

// The state of an object by its type and address, read from the tables now.
ObjectState ObjectStateOf(const tables::SCfgObj& obj, const tables::DeviceTables& tables);

// The name a packet's state line gives a code. type is the object's stored type (111, not 99);
// barrierInput as ObjectStateOf set it. Keyed rows come from [TABLE1STRINGS] as loaded; a code
// without a row has an empty name. The text lives as long as texts.
std::string_view StateName(int code, int type, bool barrierInput, const kavox::journal::JournalTexts& texts);

}  // namespace kavox::status
