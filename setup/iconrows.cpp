/*
 * Builds the seven rows of the icon dialog out of an object record. IconRowsOf fills each row with
 * a designed picture and caption, then overlays the pictures and captions that rowSetOf picks by
 * type and flags, and last the picture files whose paths the record holds. OpenIconDialog and
 * TakeIconFolder change the record itself, so they have to run before IconRowsOf for their effect
 * to appear in the rows.
 */
#include "setup/iconrows.h"

#include <vector>

namespace kavox::setup {

namespace {

struct RowSet {
    std::vector<int> pictures;                          // default pictures of the rows used, from row 1
    std::vector<std::pair<int, const char*>> captions;  // row (1..7) and caption
};

bool oneOf(int v, std::initializer_list<int> set) {
    for (int s : set)
        if (s == v) return true;
    return false;
}

// The table of rows by type and flags; false for a type that has none.
bool rowSetOf(const ini::ObjectRecord& r, RowSet& s) {
    const int t = r.Type;
    if (oneOf(t, {1, 8, 9, 21, 91, 111})) {
        s = {{5, 6, 7, 8, 9}, {}};
    } else if ((t == 2 || t == 11) && !r.Tordal) {
        s = {{10, 11, 12, 13, 14}, {}};
    } else if (t == 2 || t == 11) {
        // Six pictures fill rows 1 to 6. Row 1 has no entry among the captions, so it keeps its
        // designed one, and row 7 has no picture, so IconRowsOf hides it.
        s = {{49, 32, 33, 34, 35, 36},
             {{2, "1. Закрыт"},
              {3, "2. Открыт"},
              {4, "3. Закрыт ключом"},
              {5, "4. Открыт ключом"},
              {6, "5. Нет связи"}}};
    } else if (t == 10) {
        s = {{15, 16, 17, 18, 19, 20, 21}, {}};
    } else if (t == 3 && r.Tordal) {
        // Tordal is tested before ConnectBlock, so a type 3 record with both flags set gets this
        // set.
        s = {{49, 32, 33, 34, 35, 36, 56},
             {{2, "2. Закрыт"},
              {3, "3. Открыт"},
              {4, "4. Закрыт ключом"},
              {5, "5. Открыт ключом"},
              {6, "6. Нет связи"},
              {7, "7. Команда не выполнена"}}};
    } else if (t == 3 && r.ConnectBlock) {
        s = {{57, 58, 59, 60},
             {{1, "1. Cостояние при начале опроса"},
              {2, "2. Норма"},
              {3, "3. Входящий звонок, исходящий звонок"},
              {4, "4. Нет связи"}}};
    } else if (t == 3) {
        s = {{0, 1, 2, 3, 4}, {}};
    } else if (oneOf(t, {4, 7, 12})) {
        s = {{28, 29, 30, 31}, {{1, "1. Состояние при начале опроса"}, {2, "2. Включен"}, {3, "3. Выключен"}}};
    } else if (oneOf(t, {5, 6, 24, 25, 32, 41, 42, 51})) {
        s = {{48, 37}, {{2, "2. Положение камеры на плане"}}};
    } else if (oneOf(t, {14, 29, 26})) {
        s = {{50, 51, 52, 53, 54}, {}};
    } else if (oneOf(t, {15, 16, 17, 30, 31})) {
        s = {{38, 39, 40, 41, 42}, {}};
    } else if (oneOf(t, {27, 28})) {
        s = {{43, 44, 45, 46, 47}, {}};
    } else {
        return false;
    }
    return true;
}

}  // namespace

const std::array<std::string, kIconRowCount>& DesignedIconCaptions() {
    static const std::array<std::string, kIconRowCount> k{"1. Cнят с контроля, выключен, состояние при начале опроса",
                                                          "2. Норма",
                                                          "3. Тревога (сработка, вскрытие)",
                                                          "4. Нет связи",
                                                          "5. Неисправность, ошибка ДК",
                                                          "6. Сработка - луч 1",
                                                          "7. Сработка - луч 2"};
    return k;
}

void OpenIconDialog(ini::ObjectRecord& rec) {
    if (rec.Tordal) rec.IconVisible = true;
}

IconRows IconRowsOf(const ini::ObjectRecord& rec, const std::function<bool(const std::string&)>& fileExists) {
    IconRows out;
    out.switchEnabled = !rec.Tordal;
    out.allButtonsShown = rec.IconVisible;
    static const int kDesignedPictures[kIconRowCount] = {0, 1, 2, 3, 4, 20, 21};
    for (int k = 0; k < kIconRowCount; ++k)
        out.rows[k] = {true, kDesignedPictures[k], DesignedIconCaptions()[k], {}};

    RowSet set;
    // A type without a table keeps the designed rows exactly as filled above; IconVisible then
    // acts on allButtonsShown alone.
    if (!rowSetOf(rec, set)) return out;
    for (int k = 0; k < kIconRowCount; ++k) {
        IconRow& row = out.rows[k];
        const bool used = k < static_cast<int>(set.pictures.size());
        row.shown = used && rec.IconVisible;
        if (!used) continue;
        row.picture = set.pictures[k];
        const std::string& path = rec.IconPath[k];
        // A stored path that fails the check stays in the record; the row just falls back to its
        // picture index.
        if (!path.empty() && fileExists(path)) row.file = path;
    }
    // Caption rows count from 1 and the array from 0, hence the subtraction. A table entry for row
    // 0 or 8 would write outside the array.
    for (const auto& [row, caption] : set.captions)
        out.rows[row - 1].caption = caption;
    return out;
}

int TakeIconFolder(ini::ObjectRecord& rec, const std::string& folder,
                   const std::function<bool(const std::string&)>& fileExists) {
    int changed = 0;
    for (int k = 0; k < kIconRowCount; ++k) {
        // The name is appended directly, so folder must bring its own closing slash: "a/" gives
        // "a/1.ico" for k = 0.
        const std::string path = folder + std::to_string(k + 1) + ".ico";
        // A row whose file is absent keeps the path it had. A row counts as changed once its file
        // is found, even if the path is the same.
        if (!fileExists(path)) continue;
        rec.IconPath[k] = path;
        ++changed;
    }
    return changed;
}

}  // namespace kavox::setup
