// The six buttons under the parameter panel: Add, Delete, Find, Rename, Up and Down, with the
// address-conflict table, the port-owner table and the nesting rules. Refusals are prompts
// (common/prompt.h); the plan window is told through the configurator's mailbox.
#pragma once

#include "common/areas/areas.h"
#include "setup/setuptree.h"
#include "setup/typecatalog.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace kavox::setup {

// Owner of a COM port (index: port number 1..255; 0 stands for no port).
inline constexpr int kPortCount = 256;
enum PortOwnerCode {
    kPortFree = 0,
    kPortKavo = 1,
    kPortUlmen = 2,
    kPortLomar = 3,
    kPortVoskel = 4,
    kPortAdam = 5,
    kPortTablo = 6
};
using PortOwnerTable = std::array<int, kPortCount>;

// The panel's values as Add and Find read them once. List positions count from 0; -1 for a list
// that holds nothing.
struct PanelValues {
    int position = 0;  // object type list
    std::string name;
    int first = -1, second = -1, third = -1;
    int connected = 0;  // connected-object list (OutType)
    std::string address, login, password, secondAddress;
    bool udp = false;    // transport list on "UDP"
    int port = 0;        // complex-number field used as the UDP port (truncated)
    int pindarCode = 0;  // code field (truncated)
    std::string description;
    double lat = 0.0, lon = 0.0;
    int cameraNumber = 1;
    int winLeft = 0, winTop = 0, winRight = 0, winBottom = 0;
};

// Waits between the reports of a deletion series; the window's serves painting but no input.
using Waiter = std::function<void(unsigned ms)>;

// Texts of the refusals (interface texts with their built-in defaults).
struct EditorTexts {
    std::string ErrorMsg = "Ошибка", WarningMsg = "Предупреждение";
    std::string InfoStr90 = "Не задано имя ТВ-камеры!", InfoStr91 = "Такой объект уже существует!",
                InfoStr92 = "Не определено устройство!", InfoStr93 = "Этот порт уже используется!",
                InfoStr94 = "Не задано имя объекта!", InfoStr95 = "Объект не найден!";
};

// What the editor works on and with; the window owns all of it.
struct EditorContext {
    SetupTree* tree = nullptr;
    PortOwnerTable* portOwner = nullptr;
    int edition = kEditionBase;
    bool ulmenM = true;                   // Ulmen version list on Ulmen-M
    std::vector<LomarMtvDevice> devices;  // lomarmtv_cfg.ini
    PanelTexts panelTexts;
    EditorTexts texts;
    areas::TOutObj* cfg = nullptr;              // mailbox towards the plan window (may be absent)
    bool planInUse = false;                     // plan-mode list on "План"
    Waiter wait;                                // 500 ms between the removals of a series
    std::function<void(TreeNode*)> selectNode;  // select, focus and run the selection handler
    std::function<void(bool)> holdTimer;        // true: stop the mailbox timer; false: start it
    std::function<void(bool)> showWaitWindow;   // the "Удаление группы объектов..." window
    std::function<void()> beep;
    // Tree picture of a new object whose picture follows the subsystem's port (types 3, 4, 5, 6,
    // 7, 41, 51, 71); 6 when not given.
    std::function<int(const ini::ObjectRecord&)> treePicture;
};

inline constexpr unsigned kSeriesStepMs = 500;

// The address-conflict test of Add: the first node in tree order that the new record conflicts
// with (nullptr when none). For DDs orderText receives the order message when the match came
// from the DD order rule.
TreeNode* FindConflict(const SetupTree& tree, const ini::ObjectRecord& rec, std::string* orderText = nullptr);

// Whether a record with address fields a conflicts with node record b (one row of the table).
bool Conflicts(const ini::ObjectRecord& a, const ini::ObjectRecord& b);

// "Изменить" of the camera-window group: when the selected object is a DevLine camera, every
// DevLine camera of the tree with the same number gets the window's left, top, right and bottom
// (Num2, Num3, X, Y); otherwise nothing changes. Returns the number of records changed.
int ApplyCameraWindow(SetupTree& tree, int left, int top, int right, int bottom);

class TreeEditor {
public:
    explicit TreeEditor(EditorContext& ctx) : ctx_(ctx) {}

    // "Добавить": the new node, or nullptr when the object was refused or is not allowed there.
    TreeNode* add(const PanelValues& v);
    // "Удалить" of the selected node.
    void remove();
    // "Найти": the node found (selected), or nullptr.
    TreeNode* find(const PanelValues& v);
    // "Переименовать".
    void rename(const PanelValues& v);
    // "Вверх", "Вниз".
    void up();
    void down();

    // Reports a node's removal series: command 7 for every descendant (depth first, the plan
    // given kSeriesStepMs to see each), the node's children removed. Used by remove().
    void DeleteChildren(int index);

private:
    void refuse(const std::string& text, const std::string& caption, bool information = false);
    TreeNode* addBase(const PanelValues& v);
    TreeNode* addLomarUlmen(const PanelValues& v);
    TreeNode* addLomarTv(const PanelValues& v);
    // The Lomar-M-TV device at list position index into Icon1Path (SerNum) and Icon2Path (Name);
    // false after the box when no device stands there.
    bool takeDevice(int index, ini::ObjectRecord& r);

    EditorContext& ctx_;
};

}  // namespace kavox::setup
