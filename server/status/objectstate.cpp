/*
 * Turns an object's address into a state code and that code into a text, keeping nothing between
 * calls. ObjectStateOf asks Locate which table entry the type and numbers point to, then applies
 * the rule for that kind of entry: a plain read, or a barrier or call rule that joins an input
 * with its paired output. The resulting code goes to StateName together with the object's type and
 * the barrierInput flag, since both can change the text.
 */
#include "server/status/objectstate.h"

#include "server/tables/locate.h"

namespace kavox::status {

using tables::DeviceTables;
using tables::SCfgObj;
using tables::TDarvoBl;
using tables::TKavo_KoncentratorDev;
using tables::Table;
using tables::TableEntry;

namespace {

// Equals none of the output values the barrier and call rules compare with, so a missing output
// matches no pair.
constexpr int kNoState = -1;        // an element the tables do not hold
constexpr int kPemoOutputBase = tables::kPemoOutputElement;  // Pemo-IP element 8 + n is output n + 1

bool inRange(int value, int lo, int hi) { return value >= lo && value <= hi; }

// Element state and control flag of a device; the "no state rule" answer outside the elements.
ObjectState elementState(const TKavo_KoncentratorDev* d, int element) {
    // A null device or an element out of range gives the default ObjectState: code 0, under
    // control.
    if (!d || !inRange(element, 0, tables::kKavoElements - 1)) return {};
    const auto e = static_cast<std::size_t>(element);
    return {d->State[e], d->Controlled[e], false};
}

int elementValue(const TKavo_KoncentratorDev& d, int element) {
    return inRange(element, 0, tables::kKavoElements - 1) ? d.State[static_cast<std::size_t>(element)] : kNoState;
}

// Pemo-IP input n (0-based): an ordinary input reports its own state (20 once its link event is
// done); a barrier input reports the barrier's position from the input and its paired output.
ObjectState pemoInputState(const TKavo_KoncentratorDev& p, int n) {
    // The index is used without a range check, so n must already be a valid input index; only
    // elementValue checks the paired output.
    const auto e = static_cast<std::size_t>(n);
    // The live alarm bit of the input as the state engine last kept it (LastElemFlag).
    const bool linkDone = p.LastElemFlag[e];
    // Code 20 replaces the stored state only while the flag is set; the control flag still comes
    // from the element.
    if (!p.TordalFlag[e]) return {linkDone ? 20 : p.State[e], p.Controlled[e], false};

    // Starts at code 0, which stays when no case below matches. A barrier input is reported as
    // under control whatever its element's Controlled says.
    ObjectState s{0, true, true};
    const int in = p.State[e];
    const int out = elementValue(p, kPemoOutputBase + n);
    // The previous state settles the cases where input and output alone are ambiguous. With input
    // 1, the link event done and output 101, the code is 111 if the previous state was 11,
    // otherwise 113.
    const bool wasOpening = p.PrevState[e] == 11;
    if (in == 1) {
        if (linkDone) {
            if (out == 100) s.code = 111;
            else if (out == 101) s.code = wasOpening ? 111 : 113;
        } else {
            if (out == 101) s.code = 110;
            else if (out == 100) s.code = wasOpening ? 110 : 112;
        }
    } else if (in == 10) {
        // StateName gives 17 the text of code 10 for a type-11 barrier input, and its own
        // line-fault text otherwise.
        s.code = 17;
    } else if (in == 0) {
        // For a type-11 barrier input StateName shows this with the text of code 0.
        s.code = 2;
    }
    return s;
}

// Output number 1..3 of a block; kNoState for any other number.
int blockOutputState(const TDarvoBl& bl, int output) {
    // Output numbers count from 1 and the array from 0, hence the subtraction.
    return inRange(output, 1, tables::kUlmenOutputs) ? bl.Iu[static_cast<std::size_t>(output - 1)].State : kNoState;
}

// Input num3 of a block (types 3 and 33).
ObjectState blockInputState(const TDarvoBl& bl, int input) {
    if (!inRange(input, 1, tables::kUlmenInputs)) return {};
    const tables::TDarvoSd& sd = bl.Sd[static_cast<std::size_t>(input - 1)];
    const int in = sd.State;
    // Tested before ConnectBlock, so an input with both flags set follows the barrier rule.
    if (sd.Tordal) {
        // Barrier input; its output is the output of the same number.
        const int out = blockOutputState(bl, input);
        // Pairs not listed keep 0. Input 21 with output 1 gives 111, while input 5 has no output
        // of its own number and so stays at 0.
        int code = 0;
        if (in == 21 && out == 1) code = 111;
        else if (in == 21 && out == 2) code = 113;
        else if (in == 1 && out == 1) code = 112;
        else if (in == 1 && out == 2) code = 110;
        // The barrierInput flag stays false, as it marks Pemo-IP barrier inputs only.
        return {code, true, false};
    }
    if (sd.ConnectBlock) {
        // Call input 4..6; its output is input - 3.
        const int out = blockOutputState(bl, input - 3);
        // Starts from the input's own state, so unlisted pairs report it unchanged. Input 5 pairs
        // with output 2: state 20 gives 144 while that output is 1 and 145 for any other value, so
        // the 144 test has to come first.
        int code = in;
        if (in == 1 && out == 1) code = 143;
        else if (in == 20 && out == 1) code = 144;
        else if (in == 20) code = 145;
        return {code, true, false};
    }
    return {in, sd.Controlled, false};
}

// Any state other than 1 counts as off.
ObjectState outputOnOff(int state) { return {state == 1 ? kBlockOutputOn : kBlockOutputOff, true, false}; }

}  // namespace

// Reads the tables at the moment of the call, so two calls for one object can differ if the tables
// changed in between.
ObjectState ObjectStateOf(const SCfgObj& o, const DeviceTables& t) {
    const TableEntry at = tables::Locate(o.Type, o.Num1, o.Num2, o.Num3, tables::UnitNumbers::AnySection);
    switch (at.table) {
        case Table::KavoElement: return elementState(tables::KavoDevice(t, at), at.index);
        case Table::PemoInput: return pemoInputState(*tables::KavoDevice(t, at), at.index);
        // Outputs, like relays, have no control flag consulted here and are reported as under
        // control.
        case Table::PemoOutput: return {tables::KavoDevice(t, at)->State[static_cast<std::size_t>(at.index)], true, false};
        case Table::AdamRelay: {
            const auto& m = t.Adam4068Sys->Module[static_cast<std::size_t>(at.line)];
            return {m.State[static_cast<std::size_t>(at.index)], true, false};
        }
        case Table::KavoSection: {
            const tables::TDd* sec = tables::KavoDd(t, at);
            // A section that KavoDd cannot supply is reported like an object without a rule.
            if (!sec) return {};
            return {sec->Values[0][0], sec->Controlled, false};
        }
        case Table::KavoUnit: {
            const tables::TDd* unit = tables::KavoDd(t, at);
            if (!unit) return {};
            return {unit->UnitState, unit->Controlled, false};
        }
        case Table::BlockInput:
        // The entry's index is 0-based while blockInputState takes input numbers from 1.
        case Table::BlockInput2: return blockInputState(*tables::Block(t, at), at.index + 1);
        case Table::BlockOutput:
        case Table::BlockOutput2: return outputOnOff(tables::BlockIu(t, at)->State);
        // Types without a rule end here with code 0, under control.
        default: return {};
    }
}

// Fixed texts are literals and keyed ones come from texts, so no string is built per call.
std::string_view StateName(int code, int type, bool barrierInput, const kavox::journal::JournalTexts& texts) {
    // Both conditions are needed: codes 2 and 17 keep their ordinary names for other types and for
    // type-11 inputs that drive no barrier.
    const bool barrier11 = type == 11 && barrierInput;
    // As views, so a choice between a keyed text and a fixed one never makes a temporary string.
    auto t = [&texts](int n) -> std::string_view { return texts.t(n); };
    switch (code) {
        case 0: return t(1);
        case 1: return t(2);
        case 2: return barrier11 ? t(1) : "Конф. изм. (пульт)";
        case 3: return t(3);
        case 4: return t(4);
        case 5: return "Отметка пройдена";
        case 6: return "Определение направления включено";
        case 7: return "Определение направления выключено";
        case 10: return t(5);
        case 11: return t(6);
        case 12: return "Неисправность";
        case 13: return t(7);
        case 15: return "Перевод в режим \"Раб. с пультом\"";
        case 16: return "Отсутствует синхронизация";
        case 17: return barrier11 ? t(5) : "Неисправность линии";
        case 18: return "Неисправность ЧЭ";
        case 20: return t(8);
        case 21: return t(9);
        case 22: return t(10);
        case 23:
            // The type selects the wording of the same alarm code: type 91 names zone 1, and a
            // type not listed falls through to the beam 1 text.
            if (type == 9) return "Тревога - СРАБОТКА(Луч \"чужой\")";
            if (type == 91) return "Тревога - СРАБОТКА(Зона 1)";
            if (type == 21) return "Тревога - НЕИСПРАВНОСТЬ";
            return "Тревога - СРАБОТКА(Луч 1)";
        case 24:
            if (type == 9) return "Тревога - СРАБОТКА(Луч \"свой\")";
            if (type == 91) return "Тревога - СРАБОТКА(Зона 2)";
            return "Тревога - СРАБОТКА(Луч 2)";
        case 25: return type == 111 ? "Тревога - СИНХР.ИЗМ." : t(9);
        case 26: return "Тревога - Отсутствие часового";
        case 27: return "Тревога - СРАБОТКА(Зона 3)";
        case 30: return "Раб. с пультом";
        case 31: return "Раб. с пультом заверш.";
        case 100: return t(11);
        case 101: return t(12);
        case 110: return t(13);
        case 111: return t(14);
        case 112: return t(28);
        case 113: return t(29);
        case 130: return t(15);
        case 131: return t(16);
        case 132: return "Послана ком. \"Раб. с пультом\"";
        case 133: return t(17);
        case 134: return "Запись настройки";
        case 135: return t(18);
        case 136: return t(19);
        case 137: return t(20);
        case 138: return "Послана ком. \"Завершение раб. с пультом\"";
        case 140: return t(21);
        case 141: return t(22);
        case 142: return "Синхронизация восстановлена";
        case 143: return t(30);
        case 144: return "Вызов завершен по кан. связи";
        case 145: return t(32);
        case 150: return t(23);
        case 151: return t(24);
        case 160: return "ДК не выполнена (все зоны отключены)";
        case 170: return "Зона1 отключена";
        case 171: return "Зона1 включена";
        case 172: return "Зона2 отключена";
        case 173: return "Зона2 включена";
        case 174: return "Зона3 отключена";
        case 175: return "Зона3 включена";
        // Shares its text with code 10.
        case 200: return t(5);
        default: return {};
    }
}

}  // namespace kavox::status
