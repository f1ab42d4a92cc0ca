// The operator dialog's logic: what it shows for an entry and what OK does to the operator list
// in each mode (add, edit, delete), with its refusals.
#pragma once

#include "common/operators/operatorlist.h"

#include <string>

namespace kavox::setup {

enum class OperatorDlgMode { Add = 1, Edit = 2, Delete = 3 };

struct OperatorFields {
    std::string FN, N1, N2, PW;  // surname, first name, patronymic, password (clear)
};

struct OperatorTexts {
    std::string ErrorMsg = "Ошибка";
    std::string InfoStr79 = "Не задана фамилия оператора!";
    std::string InfoStr80 = "Не задан пароль оператора!";
    std::string InfoStr81 = "Такой оператор уже существует!";
};

// The fields the dialog shows for entry index: "(null)" shows as an empty field.
OperatorFields FieldsOf(const operators::TSysOperatorList& list, int index);

// A typed space is dropped from every field.
std::string WithoutSpaces(std::string text);

// OK of the dialog: an empty string when the list was changed (and sorted), else the refusal
// text (the list unchanged). current: the entry of the grid's current row (edit, delete).
std::string ApplyOperatorDialog(operators::TSysOperatorList& list, OperatorDlgMode mode, int current,
                                OperatorFields fields, const OperatorTexts& texts);

}  // namespace kavox::setup
