#include "status/objectstate.h"

namespace wardcore::status {

using tables::DeviceTables;
using tables::SCfgObj;
using tables::TDarvoBl;
using tables::TKavo_KoncentratorDev;

namespace {

constexpr int kNoState = -1;        // an element the tables do not hold
constexpr int kPemoOutputBase = 8;  // Pemo-IP element 8 + n is output n + 1
constexpr int kPemoInputs = 8;

bool inRange(int value, int lo, int hi) { return value >= lo && value <= hi; }

// Line num3 (1..256), address num1 (1..101) of the serial Kavo table.
const TKavo_KoncentratorDev* kavoDev(const DeviceTables& t, int line, int address) {
    if (!inRange(line, 1, tables::kKavoLines) || !inRange(address, 1, tables::kKavoAddresses)) return nullptr;
    return &t.KavoSys->Dev[static_cast<std::size_t>(line - 1)][static_cast<std::size_t>(address - 1)];
}

// The Pemo-IP block of a line always sits at address 101.
const TKavo_KoncentratorDev* pemoDev(const DeviceTables& t, int line) {
    return kavoDev(t, line, tables::kPemoAddressIndex + 1);
}

// Element state and control flag of a device; the "no state rule" answer outside the elements.
ObjectState elementState(const TKavo_KoncentratorDev* d, int element) {
    if (!d || !inRange(element, 0, tables::kKavoElements - 1)) return {};
    const auto e = static_cast<std::size_t>(element);
    return {d->State[e], d->Controlled[e], false};
}

int elementValue(const TKavo_KoncentratorDev& d, int element) {
    return inRange(element, 0, tables::kKavoElements - 1) ? d.State[static_cast<std::size_t>(element)] : kNoState;
}

// Pemo-IP input n (0-based): an ordinary input reports its own state (20 once its link event is
// done); a barrier input reports the barrier's position from the input and its paired output.
ObjectState pemoInputState(const DeviceTables& t, const SCfgObj& o) {
    const TKavo_KoncentratorDev* p = pemoDev(t, o.Num3);
    const int n = o.Num2 - 1;
    if (!p || !inRange(n, 0, kPemoInputs - 1)) return {};
    const auto e = static_cast<std::size_t>(n);
    // The live alarm bit of the input as the state engine last kept it (LastElemFlag).
    const bool linkDone = p->LastElemFlag[e];
    if (!p->TordalFlag[e]) return {linkDone ? 20 : p->State[e], p->Controlled[e], false};

    ObjectState s{0, true, true};
    const int in = p->State[e];
    const int out = elementValue(*p, kPemoOutputBase + n);
    const bool wasOpening = p->PrevState[e] == 11;
    if (in == 1) {
        if (linkDone) {
            if (out == 100) s.code = 111;
            else if (out == 101) s.code = wasOpening ? 111 : 113;
        } else {
            if (out == 101) s.code = 110;
            else if (out == 100) s.code = wasOpening ? 110 : 112;
        }
    } else if (in == 10) {
        s.code = 17;
    } else if (in == 0) {
        s.code = 2;
    }
    return s;
}

// Output number 1..3 of a block; kNoState for any other number.
int blockOutputState(const TDarvoBl& bl, int output) {
    return inRange(output, 1, tables::kUlmenOutputs) ? bl.Iu[static_cast<std::size_t>(output - 1)].State : kNoState;
}

// Input num3 of a block (types 3 and 33).
ObjectState blockInputState(const TDarvoBl& bl, int input) {
    if (!inRange(input, 1, tables::kUlmenInputs)) return {};
    const tables::TDarvoSd& sd = bl.Sd[static_cast<std::size_t>(input - 1)];
    const int in = sd.State;
    if (sd.Tordal) {
        // Barrier input; its output is the output of the same number.
        const int out = blockOutputState(bl, input);
        int code = 0;
        if (in == 21 && out == 1) code = 111;
        else if (in == 21 && out == 2) code = 113;
        else if (in == 1 && out == 1) code = 112;
        else if (in == 1 && out == 2) code = 110;
        return {code, true, false};
    }
    if (sd.ConnectBlock) {
        // Call input 4..6; its output is input - 3.
        const int out = blockOutputState(bl, input - 3);
        int code = in;
        if (in == 1 && out == 1) code = 143;
        else if (in == 20 && out == 1) code = 144;
        else if (in == 20) code = 145;
        return {code, true, false};
    }
    return {in, sd.Controlled, false};
}

const TDarvoBl* darvoBlock(const DeviceTables& t, int channel, int block) {
    if (!inRange(channel, 1, tables::kUlmenChannels) || !inRange(block, 1, tables::kUlmenBlocks)) return nullptr;
    return &t.DarvoSys->Kanal[static_cast<std::size_t>(channel - 1)].Bl[static_cast<std::size_t>(block - 1)];
}

const TDarvoBl* darvoBlock2(const DeviceTables& t, int channel, int block) {
    if (!inRange(channel, 1, tables::kUlmenChannels) || !inRange(block, 1, tables::kUlmenBlocks)) return nullptr;
    return &t.DarvoSys2->Bl[static_cast<std::size_t>(channel - 1)][static_cast<std::size_t>(block - 1)];
}

ObjectState outputOnOff(int state) { return {state == 1 ? kBlockOutputOn : kBlockOutputOff, true, false}; }

// Unit index of a block device's unit object: Num2 mod 100, shifted for sections 3 and 4.
int unitIndex(int num2, int upperShift) {
    if (num2 < 0) return -1;
    return num2 % 100 + (num2 >= 300 ? upperShift : 0);
}

}  // namespace

ObjectState ObjectStateOf(const SCfgObj& o, const DeviceTables& t) {
    switch (o.Type) {
        case 1:
        case 8:
        case 9:
        case 26:
        case 29:
        case 91:
        case 111: return elementState(kavoDev(t, o.Num3, o.Num1), 0);
        case 2:
        case 10:
        case 21: return elementState(kavoDev(t, o.Num3, o.Num1), o.Num2 - 1);
        case 12: {
            // Pemo-IP outputs 1..4 are elements 8..11.
            const TKavo_KoncentratorDev* p = pemoDev(t, o.Num3);
            const int element = kPemoOutputBase + o.Num2 - 1;
            if (!p || !inRange(element, kPemoOutputBase, tables::kKavoElements - 1)) return {};
            return {p->State[static_cast<std::size_t>(element)], true, false};
        }
        case 11: return pemoInputState(t, o);
        case 7: {
            if (!inRange(o.Num1, 1, tables::kAdamModules) || !inRange(o.Num2, 0, tables::kAdamRelays - 1)) return {};
            const auto& m = t.Adam4068Sys->Module[static_cast<std::size_t>(o.Num1 - 1)];
            return {m.State[static_cast<std::size_t>(o.Num2)], true, false};
        }
        case 27:
        case 30: {
            const TKavo_KoncentratorDev* d = kavoDev(t, o.Num3, o.Num1);
            const int s = o.Num2 / 100 - 1;
            if (!d || s < 0 || static_cast<std::size_t>(s) >= d->Sections.size()) return {};
            const tables::TDd& sec = d->Sections[static_cast<std::size_t>(s)];
            return {sec.Values[0][0], sec.Controlled, false};
        }
        case 28:
        case 31: {
            const TKavo_KoncentratorDev* d = kavoDev(t, o.Num3, o.Num1);
            const int u = unitIndex(o.Num2, o.Type == 28 ? 26 : 100);
            if (!d || u < 0 || static_cast<std::size_t>(u) >= d->Units.size()) return {};
            const tables::TDd& unit = d->Units[static_cast<std::size_t>(u)];
            return {unit.UnitState, unit.Controlled, false};
        }
        case 3: {
            const TDarvoBl* bl = darvoBlock(t, o.Num1, o.Num2);
            return bl ? blockInputState(*bl, o.Num3) : ObjectState{};
        }
        case 33: {
            const TDarvoBl* bl = darvoBlock2(t, o.Num1, o.Num2);
            return bl ? blockInputState(*bl, o.Num3) : ObjectState{};
        }
        case 4: {
            const TDarvoBl* bl = darvoBlock(t, o.Num1, o.Num2);
            if (!bl || !inRange(o.Num3, 1, tables::kUlmenOutputs)) return {};
            return outputOnOff(bl->Iu[static_cast<std::size_t>(o.Num3 - 1)].State);
        }
        case 43: {
            // Outputs 1..3 are the first group, 4..6 the second.
            const TDarvoBl* bl = darvoBlock2(t, o.Num1, o.Num2);
            if (!bl) return {};
            if (inRange(o.Num3, 1, 3)) return outputOnOff(bl->Iu[static_cast<std::size_t>(o.Num3 - 1)].State);
            if (inRange(o.Num3, 4, 6)) return outputOnOff(bl->Iu2[static_cast<std::size_t>(o.Num3 - 4)].State);
            return {};
        }
        default: return {};
    }
}

std::string_view StateName(int code, int type, bool barrierInput, const kavox::journal::JournalTexts& texts) {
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
        case 200: return t(5);
        default: return {};
    }
}

}  // namespace wardcore::status
