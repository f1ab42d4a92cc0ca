// wardsetup's main window: the captions, hints, dialog titles and item lists that the interface
// language file sets, each control found by its form name.
#include "setup/ui/mainform.h"

#include "setup/ui/mainform_internal.h"

#include "common/lang/langdefaults.h"
#include "common/lang/langfile.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTableWidget>

#include <initializer_list>

namespace kavox::setup {

namespace {

// Which property of a control a key sets.
enum class Part { Caption, Hint };

// One row of the caption table: a text in the language file and the controls that receive it.
// applyLangTexts looks up each row's text, finds the controls by object name and passes them to
// setText, so translating another control of a supported type takes only a new row or one more
// name in an existing row.
struct CaptionKey {
    // Section and key together identify the text. The same key name may occur in several sections
    // with different texts: GroupBox1Caption of MAINFORM goes to TreeGroupBox, that of WARDSETUP
    // to GroupBox1.
    const char* section;
    const char* key;
    Part part;
    // An initializer_list does not own its elements. They live as long as the table row they were
    // written in, so a copy of a row must not outlive the table.
    std::initializer_list<const char*> controls;  // form names; a key read once for each
};

// In the order of the window's layout: main window and menus, plan and sound, object panel,
// editing buttons, operators, Ulmen and its channels, event fixing, display board, Lomar groups,
// MySQL, backup.
const CaptionKey kCaptionKeys[] = {
    {"WARDSETUP", "FileItemsCaption", Part::Caption, {"FileItems", "Label27"}},
    {"WARDSETUP", "FileNewCaption", Part::Caption, {"FileNewItem"}},
    {"WARDSETUP", "FileOpenCaption", Part::Caption, {"FileOpenItem"}},
    {"WARDSETUP", "FileSaveCaption", Part::Caption, {"FileSaveItem"}},
    {"MAINFORM", "ExitItemCaption", Part::Caption, {"ExitItem"}},
    {"WARDSETUP", "FileNewCaption", Part::Caption, {"ToolButton1"}},
    {"WARDSETUP", "FileOpenCaption", Part::Caption, {"ToolButton2"}},
    {"WARDSETUP", "FileSaveCaption", Part::Caption, {"ToolButton3"}},
    {"MAINFORM", "GroupBox1Caption", Part::Caption, {"TreeGroupBox"}},
    {"WARDSETUP", "PlanGroupBoxCaption", Part::Caption, {"PlanGroupBox"}},
    {"WARDSETUP", "SpeedButton7Hint", Part::Hint, {"SpeedButton7"}},
    {"WARDSETUP", "SpeedButton8Hint", Part::Hint, {"SpeedButton8"}},
    {"WARDSETUP", "Label65Caption", Part::Caption, {"Label65"}},
    {"WARDSETUP", "GroupBox2Caption", Part::Caption, {"GroupBox2"}},
    {"WARDSETUP", "Label36Caption", Part::Caption, {"Label36", "Label46"}},
    {"WARDSETUP", "Label1Caption", Part::Caption, {"Label1"}},
    {"WARDSETUP", "BitBtn1Caption", Part::Caption, {"BitBtn1", "Button4"}},
    {"WARDSETUP", "BitBtn2Caption", Part::Caption, {"BitBtn2", "Button6"}},
    {"WARDSETUP", "BitBtn3Caption", Part::Caption, {"BitBtn3"}},
    {"WARDSETUP", "BitBtn10Caption", Part::Caption, {"BitBtn10"}},
    {"WARDSETUP", "BitBtn4Caption", Part::Caption, {"BitBtn4"}},
    {"WARDSETUP", "BitBtn5Caption", Part::Caption, {"BitBtn5"}},
    {"WARDSETUP", "GroupBox24Caption", Part::Caption, {"GroupBox24"}},
    {"WARDSETUP", "Label48Caption", Part::Caption, {"Label48", "Label33", "Label22"}},
    {"WARDSETUP", "Button5Caption", Part::Caption, {"Button5", "Button3"}},
    {"WARDSETUP", "GroupBox10Caption", Part::Caption, {"GroupBox10"}},
    {"WARDSETUP", "WARDSETUPInfoStr63", Part::Caption,
     {"Label49", "Label16", "Label55", "Label58", "Label66", "Label35", "Label17", "Label28"}},
    {"WARDSETUP", "Label53Caption", Part::Caption, {"Label53", "Label44", "Label56", "Label59"}},
    {"WARDSETUP", "Label54Caption", Part::Caption, {"Label54", "Label45", "Label57", "Label60"}},
    {"MAINFORM", "DarvoDkKan1Item", Part::Caption, {"GroupBox20"}},
    {"MAINFORM", "DarvoDkKan2Item", Part::Caption, {"GroupBox21"}},
    {"MAINFORM", "DarvoDkKan3Item", Part::Caption, {"GroupBox22"}},
    {"MAINFORM", "DarvoDkKan4Item", Part::Caption, {"GroupBox23"}},
    {"WARDSETUP", "GroupBox1Caption", Part::Caption, {"GroupBox1"}},
    {"WARDSETUP", "RadioButton1Caption", Part::Caption, {"RadioButton1"}},
    {"WARDSETUP", "RadioButton2aption", Part::Caption, {"RadioButton2"}},
    {"MAINFORM", "MsgStr38", Part::Caption, {"GroupBox11"}},
    {"MSGSTRING", "MsgStr37", Part::Caption, {"GroupBox6"}},
    {"WARDSETUP", "Label34Caption", Part::Caption, {"Label34", "Label23"}},
    {"WARDSETUP", "BitBtn11Caption", Part::Caption, {"BitBtn11", "BitBtn7"}},
    {"WARDSETUP", "Label47Caption", Part::Caption, {"Label47"}},
    {"WARDSETUP", "GroupBox12Caption", Part::Caption, {"GroupBox12"}},
    {"WARDSETUP", "WARDSETUPInfoStr64", Part::Caption, {"Label51"}},
    {"OPERATORSDLG", "OperatorsDlgLabel2Caption", Part::Caption, {"Label52"}},
    {"DB", "MainCaption", Part::Caption, {"Label62"}},
    {"WARDSETUP", "Button1Caption", Part::Caption, {"Button1"}},
    {"WARDSETUP", "Label15Caption", Part::Caption, {"Label15"}},
    {"WARDSETUP", "CheckBox2Caption", Part::Caption, {"CheckBox2"}},
    {"WARDSETUP", "CheckBox3Caption", Part::Caption, {"CheckBox3"}},
    {"WARDSETUP", "GroupBox4Caption", Part::Caption, {"GroupBox4"}},
    {"WARDSETUP", "Label24Caption", Part::Caption, {"Label24"}},
    {"WARDSETUP", "Label25Caption", Part::Caption, {"Label25"}},
};

// Chooses the property by the object's run-time type, since Qt has no common caption setter: group
// boxes and menus have a title, while buttons, labels and actions have a text. The tested classes
// do not derive from one another, so the order of the tests does not matter. An object of any
// other type is left unchanged without notice.
void setText(QObject* o, const QString& text, Part part) {
    if (part == Part::Hint) {
        // Tool tips are set through QWidget, so a Hint row naming a QAction has no effect.
        if (auto* w = qobject_cast<QWidget*>(o)) w->setToolTip(text);
    } else if (auto* g = qobject_cast<QGroupBox*>(o)) {
        g->setTitle(text);
    } else if (auto* b = qobject_cast<QAbstractButton*>(o)) {
        b->setText(text);
    } else if (auto* l = qobject_cast<QLabel*>(o)) {
        l->setText(text);
    } else if (auto* a = qobject_cast<QAction*>(o)) {
        a->setText(text);
    } else if (auto* m = qobject_cast<QMenu*>(o)) {
        m->setTitle(text);
    }
}

// Replaces all items, which drops the current selection; index is what the box shows afterwards.
// The box is not wrapped in quietly, so slots already connected to its index change run during the
// refill.
void setItems(QComboBox* box, std::initializer_list<QString> items, int index) {
    box->clear();
    for (const QString& s : items)
        box->addItem(s);
    box->setCurrentIndex(index);
}

}  // namespace

// Takes every text from the section of the language file for this program. Since the lists below
// are refilled with fixed selections, a document's settings have to be shown after this call, not
// before it.
void TMainForm::applyLangTexts(const lang::LangFile& f) {
    auto t = [&](const char* section, const char* key) {
        return q(f.programText(lang::kProgramSetup, section, key));
    };
    for (const CaptionKey& k : kCaptionKeys) {
        // Looked up once per row and then shared by its controls: WARDSETUPInfoStr63 captions
        // eight labels with one lookup.
        const QString text = t(k.section, k.key);
        for (const char* name : k.controls) {
            // The search goes through all descendants of the window and compares object names
            // exactly, so a renamed control silently loses its translation until its row is
            // changed too.
            QObject* o = findChild<QObject*>(QString::fromLatin1(name));
            // The popup menu's items are searched separately when the window's own search finds
            // nothing. The menu may not exist, hence the test.
            if (!o && PopupMenu1) o = PopupMenu1->findChild<QObject*>(QString::fromLatin1(name));
            // A name found in neither place is skipped, and the remaining controls of the row
            // still get their text.
            if (o) setText(o, text, k.part);
        }
    }
    // The object page's tab carries the caption of the object group.
    SettingsPages->setTabText(0, t("WARDSETUP", "ObjGroupBoxCaption"));
    // The title is put together from two texts: "A" and "B" give "A, B".
    VideoGroupBox->setTitle(t("MSGSTRING", "MsgStr35") + QStringLiteral(", ") + t("MSGSTRING", "MsgStr36"));

    // Item lists.
    setItems(ComboBox27, {t("WARDSETUP", "WARDSETUPInfoStr1"), t("WARDSETUP", "WARDSETUPInfoStr2"),
                          t("WARDSETUP", "WARDSETUPInfoStr3")},
             0);
    // Unlike the other lists filled here, this one starts at its second entry.
    setItems(ComboBox26, {t("WARDSETUP", "WARDSETUPInfoStr17"), t("WARDSETUP", "WARDSETUPInfoStr18")}, 1);
    // The order of the items matters, not the numbers in their keys: ComboBox20Change passes 0 for
    // the first entry and 1 for the second.
    setItems(ComboBox20, {t("WARDSETUP", "WARDSETUPInfoStr31"), t("WARDSETUP", "WARDSETUPInfoStr30")}, 0);
    // The position of an item is the number stored as [MYSQL] Mode, so these two must not be
    // swapped. The same holds for ComboBox27 above and [PARAMS] SoundType.
    setItems(ComboBox11, {t("WARDSETUP", "ComboBox11Item0"), t("WARDSETUP", "ComboBox11Item1")}, 0);
    // Qt sets labels only for columns that exist, so the grid needs its five columns before this
    // call.
    AdvStringGrid1->setHorizontalHeaderLabels({QStringLiteral("N"), t("WARDSETUP", "WARDSETUPInfoStr19"),
                                               t("WARDSETUP", "WARDSETUPInfoStr20"), t("WARDSETUP", "WARDSETUPInfoStr21"),
                                               t("WARDSETUP", "WARDSETUPInfoStr22")});

    // File dialog titles.
    auto s = [&](const char* section, const char* key) { return f.programText(lang::kProgramSetup, section, key); };
    // No control shows these titles yet; they are kept as strings until the dialogs are opened.
    OpenPictureDialog1Title_ = s("WARDSETUP", "OpenPictureDialog1Title");
    OpenPictureDialog2Title_ = s("WARDSETUP", "OpenPictureDialog2Title");
    OpenDialog1Title_ = s("WARDSETUP", "OpenDialog1Title");
    SaveDialog1Title_ = s("WARDSETUP", "SaveDialog1Title");

    // The database dialogs' texts.
    DbAdminTexts& a = dbTexts_.admin;
    // a refers to the admin part inside dbTexts_, so these assignments fill the set of texts that
    // Button1Click hands to TMySQLDlg. The first four keys are in section DB under the field's own
    // name.
    a.InfoStr2 = s("DB", "InfoStr2");
    a.InfoStr3 = s("DB", "InfoStr3");
    a.InfoStr4 = s("DB", "InfoStr4");
    a.InfoStr5 = s("DB", "InfoStr5");
    // From here on the keys are in section WARDSETUP and carry that word before the field's name:
    // InfoStr70 is read from WARDSETUPInfoStr70.
    a.InfoStr70 = s("WARDSETUP", "WARDSETUPInfoStr70");
    a.InfoStr71 = s("WARDSETUP", "WARDSETUPInfoStr71");
    a.InfoStr72 = s("WARDSETUP", "WARDSETUPInfoStr72");
    a.InfoStr73 = s("WARDSETUP", "WARDSETUPInfoStr73");
    a.InfoStr74 = s("WARDSETUP", "WARDSETUPInfoStr74");
    a.InfoStr75 = s("WARDSETUP", "WARDSETUPInfoStr75");
    a.InfoStr76 = s("WARDSETUP", "WARDSETUPInfoStr76");
    a.InfoStr77 = s("WARDSETUP", "WARDSETUPInfoStr77");
    a.InfoStr78 = s("WARDSETUP", "WARDSETUPInfoStr78");
    a.InfoStr83 = s("WARDSETUP", "WARDSETUPInfoStr83");
    a.InfoStr84 = s("WARDSETUP", "WARDSETUPInfoStr84");
    a.InfoStr85 = s("WARDSETUP", "WARDSETUPInfoStr85");
    a.InfoStr87 = s("WARDSETUP", "WARDSETUPInfoStr87");
    a.InfoStr88 = s("WARDSETUP", "WARDSETUPInfoStr88");
    a.InfoStr89 = s("WARDSETUP", "WARDSETUPInfoStr89");
    // These four belong to dbTexts_ itself, not to its admin part. WARDSETUPInfoStr64 is also the
    // caption of Label51, so a change of that text shows in both places.
    dbTexts_.InfoStr64 = s("WARDSETUP", "WARDSETUPInfoStr64");
    dbTexts_.InfoStr67 = s("WARDSETUP", "WARDSETUPInfoStr67");
    dbTexts_.InfoStr69 = s("WARDSETUP", "WARDSETUPInfoStr69");
    dbTexts_.InfoStr82 = s("WARDSETUP", "WARDSETUPInfoStr82");
}

}  // namespace kavox::setup
