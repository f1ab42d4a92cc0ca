// wardsetup's main window: the object tree on the left, the parameter panel with the six editing
// buttons, the plan link (plan mode, plan picture, the 100-ms mailbox timer) and the File menu.
// The logic lives in the widget-free library (setup/); the handlers here read the controls, call
// it, and show the result. One class, one file per subsystem: each group below names the file
// that implements it.
#pragma once

#include "common/sharedarea.h"
#include "setup/complexsettings.h"
#include "setup/objectmenu.h"
#include "setup/operatoredit.h"
#include "setup/setupfile.h"
#include "setup/treeeditor.h"
#include "setup/typecatalog.h"
#include "setup/ui/mysqldlg.h"
#include "setup/ui/numberfield.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QRadioButton;
class QToolButton;
class QComboBox;
class QMenu;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace kavox::lang {
class LangFile;
}

namespace kavox::setup {

class NumberField;
class TMySQLDlg;
class TOperatorDlg;

class TMainForm : public QMainWindow {
public:
    // ==== construction, layout, close: mainform.cpp ==============================================
    TMainForm();
    ~TMainForm() override;

    // Window creation; false (after the box) when a plan mailbox cannot be had.
    bool FormCreate();

    // ==== New, Open, Save: mainform_file.cpp =====================================================
    // File commands. The chooser returns the chosen path, empty when cancelled.
    std::function<std::string(bool forSave, const std::string& proposed)> chooseFile;
    void FileNewItemClick();
    bool FileSaveItemClick();
    bool FileOpenItemClick();

    // ==== tree, selection, type panels, plan link, editing buttons: mainform_tree.cpp ============
    // Selection and panel.
    void ObjTreeClick();
    void ComboBox16Click();  // ShowTypeParams for the chosen type
    void ComboBox35Change();
    void ComboBox29Change();
    void CfgTimerTimer();
    PanelValues readPanel() const;
    void Button7Click();  // integration data into the selected record
    void Button9Click();  // camera window into every DevLine record of that camera
    // Selects a node in the tree view and runs the selection handler.
    void selectNode(TreeNode* node);

    // The six buttons.
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn10Click();

    // ==== operators, object context menu, Lyrne import: mainform_menu.cpp ========================
    // Operators: the list choice, the grid and its three buttons (the dialog opens modal; tests
    // reach it through operatorDialog before it runs).
    void ComboBox26Change();
    void OperatorButtonClick(OperatorDlgMode mode);
    void fillOperatorGrid();
    std::function<void(TOperatorDlg&)> operatorDialog;

    // The object context menu: opening it on the selected node (visibility, ticks, marks and the
    // record's flags brought into line) and choosing an item or a switch-off time.
    void PopupMenu1Popup();
    void menuItemClick(MenuItem item);
    void autoOffClick(int code);
    QAction* menuAction(MenuItem item) const { return menuActions_[static_cast<std::size_t>(item)]; }
    QAction* autoOffAction(int code) const { return autoOffActions_[static_cast<std::size_t>(code)]; }
    // The configuration import of the Lyrne edition; the chooser returns a .lgp path or empty
    // (none given: the file dialog).
    void LyrneImportItemClick();
    std::function<std::string()> chooseLyrneFile;
    QAction* LyrneImportItem = nullptr;
    // Replaces the modal plan icon dialog (tests).
    std::function<void(ini::ObjectRecord&)> iconDialog;
    QMenu* PopupMenu1 = nullptr;

    // ==== settings pages: mainform_pages.cpp (built), mainform_settings.cpp (handled) ============
    // The administrator key group: drive list, "Создать", "Проверить", version and creation time.
    void BitBtn8Click();
    void BitBtn9Click();
    QGroupBox* KeyGenGroupBox = nullptr;
    QComboBox* ComboBox9 = nullptr;
    QPushButton* BitBtn8 = nullptr;
    QPushButton* BitBtn9 = nullptr;
    QLineEdit* Edit4 = nullptr;
    QLineEdit* Edit5 = nullptr;
    QLabel* StartModeLabel = nullptr;
    QComboBox* ComboBox34 = nullptr;  // server start mode: "Ручной", "Автозагрузка"

    // The settings of the complex. Port lists: entry 0 no port, entry n COM n.
    void ComboBox20Change();  // Ulmen version
    void ComboBox4Change();   // Kavo line port: selects the line whose speed and interval are edited
    void ComboBox18Change();  // its speed
    void CSpinEdit5Change();  // its poll interval
    void PortListChange(PortList list);
    QComboBox* portList(PortList list) const;
    void ComboBox15Change();               // Lomar-M-TV mode
    void Button2Click();                   // bridge search
    void HostNameClick(QLineEdit* field);  // BitBtn7 (Edit6), BitBtn11 (Edit7), BitBtn12 (Edit15)
    void ComboBox17Change();               // Pindar mode: the code fields of the panel
    void Button1Click();                   // "Подключиться": the database dialog
    void Button3Click();                   // backup folder
    void Button8Click();                   // camera viewer path
    // Seams: the bridge identity call (serbridge's GetDeviceID by default), the folder chooser
    // (nullopt when cancelled), the viewer file chooser (starting folder in, empty when
    // cancelled) and the database dialog (modal by default).
    DeviceIdReader getDeviceId;
    std::function<std::optional<std::string>()> browseFolder;
    // The viewer's file dialog, opened in folder with fileName in its name field.
    std::function<std::string(const std::string& folder, const std::string& fileName)> chooseViewerFile;
    std::function<void(TMySQLDlg&)> mysqlDialog;

    QTabWidget* SettingsPages = nullptr;
    QGroupBox* KavoGroupBox = nullptr;
    QComboBox* ComboBox4 = nullptr;
    QComboBox* ComboBox18 = nullptr;
    NumberField* CSpinEdit5 = nullptr;
    QComboBox* ComboBox6 = nullptr;         // automatic remote test of the lines
    QDoubleSpinBox* RxSpinEdit1 = nullptr;  // lower voltage level (hidden)
    QDoubleSpinBox* RxSpinEdit2 = nullptr;  // upper voltage level (hidden)
    NumberField* CSpinEdit18 = nullptr;        // Brisa direction time-out, s
    QGroupBox* UlmenGroupBox = nullptr;
    QComboBox* ComboBox33 = nullptr;  // automatic remote test of the block line
    QGroupBox* FixGroupBox = nullptr;  // new-event fixation (Ulmen)
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QGroupBox* GroupBox11 = nullptr;  // display board
    QCheckBox* CheckBox1 = nullptr;   // boards blink
    std::array<QGroupBox*, 4> ChannelGroupBox{};
    QComboBox* ComboBox14 = nullptr;  // channel 1 .. 4 ports
    QComboBox* ComboBox5 = nullptr;
    QComboBox* ComboBox21 = nullptr;
    QComboBox* ComboBox22 = nullptr;
    std::array<NumberField*, 4> ChannelInterval{};  // CSpinEdit12, 7, 14, 16
    std::array<NumberField*, 4> ChannelRequests{};  // CSpinEdit13, 8, 15, 17
    QComboBox* ComboBox24 = nullptr;             // display board
    QGroupBox* LomarGroupBox = nullptr;
    QComboBox* ComboBox7 = nullptr;
    QGroupBox* VoskelGroupBox = nullptr;
    QComboBox* ComboBox10 = nullptr;
    QGroupBox* AdamGroupBox = nullptr;
    QComboBox* ComboBox12 = nullptr;
    NumberField* CSpinEdit6 = nullptr;  // relay module poll interval, ms
    QGroupBox* VideoGroupBox = nullptr;
    QComboBox* ComboBox15 = nullptr;
    QLineEdit* Edit7 = nullptr;
    QPushButton* BitBtn11 = nullptr;
    NumberField* CSpinEdit1 = nullptr;   // video link port
    NumberField* CSpinEdit3 = nullptr;   // second monitor port
    NumberField* CSpinEdit9 = nullptr;   // video keep-alive, s
    QComboBox* ComboBox23 = nullptr;  // camera heating
    QComboBox* ComboBox30 = nullptr;  // caption overlay
    QComboBox* ComboBox31 = nullptr;  // camera remote-test interval
    QGroupBox* BridgeGroupBox = nullptr;
    QComboBox* ComboBox19 = nullptr;
    QPushButton* Button2 = nullptr;
    QComboBox* ComboBox25 = nullptr;        // bridge rate
    NumberField* RxSpinEdit3 = nullptr;  // bridge time-out, ms
    QGroupBox* IntegrationGroupBox = nullptr;
    QComboBox* ComboBox32 = nullptr;  // integration on / off
    QLineEdit* Edit15 = nullptr;
    QPushButton* BitBtn12 = nullptr;
    NumberField* CSpinEdit10 = nullptr;  // server's integration port
    NumberField* CSpinEdit26 = nullptr;  // journal viewer's integration port
    NumberField* CSpinEdit19 = nullptr;  // integration keep-alive, s
    QGroupBox* DevLineGroupBox = nullptr;
    QLineEdit* Edit18 = nullptr;
    QPushButton* Button8 = nullptr;
    QGroupBox* PindarGroupBox = nullptr;
    QComboBox* ComboBox17 = nullptr;
    QLineEdit* Edit8 = nullptr;      // Pindar host
    NumberField* CSpinEdit2 = nullptr;  // Pindar port
    QGroupBox* MySqlGroupBox = nullptr;
    QComboBox* ComboBox13 = nullptr;  // use
    QLineEdit* Edit6 = nullptr;       // host
    QPushButton* BitBtn7 = nullptr;
    NumberField* CSpinEdit11 = nullptr;  // port
    QLineEdit* Edit10 = nullptr;      // login
    QLineEdit* Edit11 = nullptr;      // password (masked)
    QLineEdit* Edit9 = nullptr;       // database (read-only)
    QPushButton* Button1 = nullptr;
    QLabel* Label15 = nullptr;        // client mode (hidden)
    QComboBox* ComboBox11 = nullptr;  // client mode (hidden)
    QCheckBox* CheckBox2 = nullptr;   // a reason must be entered
    QCheckBox* CheckBox3 = nullptr;   // a measure must be entered
    QCheckBox* CheckBox4 = nullptr;   // automatic new shift at
    NumberField* CSpinEdit24 = nullptr;  // its hour
    NumberField* CSpinEdit25 = nullptr;  // its minute
    QGroupBox* BackupGroupBox = nullptr;
    QLineEdit* Edit2 = nullptr;
    QPushButton* Button3 = nullptr;
    QComboBox* ComboBox8 = nullptr;  // largest row count of the events table

    // ==== construction, layout, close: mainform.cpp ==============================================
    SetupDocument& document() { return doc_; }
    areas::TOutObj* cfgMap() const { return CfgMap; }
    bool ulmenM() const;

    // Controls (named as in the form), built in mainform.cpp.
    QTreeWidget* ObjTree = nullptr;
    QLabel* StaticText1 = nullptr;
    QComboBox* ComboBox16 = nullptr;  // object type
    QLineEdit* Edit1 = nullptr;       // name
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QComboBox* ComboBox3 = nullptr;
    QComboBox* ComboBox28 = nullptr;  // connected object
    QComboBox* ComboBox35 = nullptr;  // RS485 / UDP
    QLineEdit* Edit14 = nullptr;      // address
    QLineEdit* Edit12 = nullptr;      // login
    QLineEdit* Edit13 = nullptr;      // password (masked)
    QLineEdit* Edit16 = nullptr;      // second address
    NumberField* RxSpinEdit4 = nullptr;  // Torvim code
    NumberField* RxSpinEdit5 = nullptr;  // complex number / UDP port
    NumberField* CSpinEdit4 = nullptr;   // DevLine camera number
    QGroupBox* GroupBox25 = nullptr;  // integration data
    QLineEdit* Edit17 = nullptr;
    DecimalField* RxSpinEdit6 = nullptr;  // latitude
    DecimalField* RxSpinEdit7 = nullptr;  // longitude
    QPushButton* Button7 = nullptr;
    QGroupBox* GroupBox27 = nullptr;  // DevLine camera window
    NumberField* WinLeft = nullptr;
    NumberField* WinTop = nullptr;
    NumberField* WinRight = nullptr;
    NumberField* WinBottom = nullptr;
    QPushButton* Button9 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QPushButton* BitBtn3 = nullptr;
    QPushButton* BitBtn4 = nullptr;
    QPushButton* BitBtn5 = nullptr;
    QPushButton* BitBtn10 = nullptr;
    QGroupBox* PlanGroupBox = nullptr;
    QComboBox* ComboBox27 = nullptr;         // sound source
    QGroupBox* OperatorsGroupBox = nullptr;  // the operator list
    QGroupBox* TreeGroupBox = nullptr;
    QGroupBox* GroupBox2 = nullptr;  // the parameter panel
    QLabel* Image1 = nullptr;        // type picture
    QLineEdit* Edit19 = nullptr;     // cursor X (read-only)
    QLineEdit* Edit20 = nullptr;     // cursor Y (read-only)
    QLabel* Label7 = nullptr;        // transport "Тип"; the language file names it Label46
    QLabel* AddressLabel = nullptr;  // of Edit14
    QLabel* SecondAddressLabel = nullptr;  // of Edit16
    QLabel* PortLabel = nullptr;     // of RxSpinEdit5: "Порт" or "№ комплекса Torvim"
    std::array<QToolButton*, 3> ToolButtons{};  // New, Open, Save
    QComboBox* ComboBox29 = nullptr;         // plan mode
    QComboBox* ComboBox20 = nullptr;         // Ulmen version
    QLineEdit* Edit3 = nullptr;              // plan picture path
    QComboBox* ComboBox26 = nullptr;         // with or without operators
    QTableWidget* AdvStringGrid1 = nullptr;  // operators
    QPushButton* Button4 = nullptr;          // add
    QPushButton* Button5 = nullptr;          // change
    QPushButton* Button6 = nullptr;          // delete
    QTimer* CfgTimer = nullptr;
    QLabel* StatusPanel0 = nullptr;

    int Edition = kEditionBase;
    const std::string VersionText = "r.12.11.2019";

protected:
    void closeEvent(QCloseEvent* event) override;  // mainform.cpp

private:
    // ==== construction, layout, close: mainform.cpp ==============================================
    void readLangFile(const std::string& path);
    QLabel* buddy(const QString& text, QWidget* field);
    void syncLabels();  // labels follow their fields' visibility
    void applyEditionLayout();
    // ==== interface texts: mainform_texts.cpp ====================================================
    // Captions, hints, item lists and dialog texts of the language file.
    void applyLangTexts(const lang::LangFile& f);
    // ==== tree, selection, type panels, plan link: mainform_tree.cpp =============================
    void ShowTypeParams();
    // The description line and the groups of the selected node; with reportToPlan the plan is told
    // of the selection too (ObjTreeClick).
    void showSelected(bool reportToPlan);
    void rebuildTree();
    void planPicture(bool open);
    // ==== object context menu: mainform_menu.cpp =================================================
    void buildPopupMenu();
    void applyMenuState();
    // ==== settings pages: mainform_pages.cpp =====================================================
    QPushButton* hostNameButton(QWidget* parent, QLineEdit* field);
    QWidget* buildPortsPage();
    QWidget* buildUlmenPage();
    QWidget* buildLinksPage();
    QWidget* buildDatabasePage();
    // ==== settings handled and stored: mainform_settings.cpp =====================================
    void showSettings();   // the settings controls from the document (New, Open)
    void storeSettings();  // the plain fields into the document (Save)
    bool pindarOn() const;
    // The settings that only New, Open and Save touch: a list, a number field or a check box per
    // key.
    struct ListSetting {
        QComboBox* box;
        const char* section;
        const char* key;
    };
    struct NumberSetting {
        NumberField* field;
        const char* section;
        const char* key;
    };
    struct CheckSetting {
        QCheckBox* box;
        const char* section;
        const char* key;
    };
    std::vector<ListSetting> listSettings() const;
    std::vector<NumberSetting> numberSettings() const;
    std::vector<CheckSetting> checkSettings() const;
    int fixNewWarning_ = 0;  // [ULMEN] UlmenFixNewWarning as last read or chosen

    // ==== state shared by the files ==============================================================
    SetupDocument doc_;
    EditorContext ctx_;
    TreeEditor editor_;
    PanelTexts panelTexts_;
    EditorTexts texts_;
    OperatorTexts operatorTexts_;
    std::string MsgStr7_ = "В файле конфигурации отсутствует информация об операторах комплекса!";
    std::string rootCaption_ = "Система";
    std::string MsgStr6_ = "Ошибка выделения памяти для данных обмена!";
    SharedArea CfgMapHandle, PlanMapHandle;
    areas::TOutObj* CfgMap = nullptr;
    const areas::TOutObj* PlanMap = nullptr;
    bool filling_ = false;
    std::vector<QLabel*> buddies_;
    std::vector<QWidget*> planFileButtons_;
    SettingsTexts settingsTexts_;
    MySqlDlgTexts dbTexts_;
    std::string OpenPictureDialog1Title_ = "Выбор иконки объекта";
    std::string OpenPictureDialog2Title_ = "Выбор рисунка плана";
    std::string OpenDialog1Title_ = "Импорт конфигурации Lyrne";
    std::string SaveDialog1Title_ = "Сохранить конфигурацию";
    UlmenLoaded ulmenLoaded_;
    MenuState menuState_;
    MenuTexts menuTexts_;
    std::array<QAction*, kMenuItemCount> menuActions_{};
    std::array<QAction*, kAutoOffCodeCount> autoOffActions_{};
    // What Save would have written right after the last New, Open or Save: the document holds
    // unsaved changes while its image differs.
    std::string cleanImage_;
    // ==== unsaved changes: mainform_file.cpp =====================================================
    std::string currentImage();
    bool mayReplaceDocument(const std::string& path);
};

}  // namespace kavox::setup
