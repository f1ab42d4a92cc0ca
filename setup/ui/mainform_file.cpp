// wardsetup's main window: New, Open and Save, and the question before unsaved changes are
// replaced.
#include "setup/ui/mainform.h"

#include "setup/ui/mainform_internal.h"
#include "common/areas/areas.h"
#include "common/inifile.h"
#include "common/instancenames.h"
#include "common/myapi.h"
#include "common/paths.h"
#include "common/processlauncher.h"
#include "common/prompt.h"
#include "setup/fieldlimits.h"
#include "setup/ui/numberfield.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include <filesystem>

namespace kavox::setup {

namespace {

// FileOpenItemClick waits this long twice: after FileNewItemClick has stored reload code 1, and
// again before it stores code 2 itself. The two codes are therefore about a second apart or more.
constexpr unsigned kOpenPauseMs = 500;

}  // namespace

// Resets the document, the controls and the shared map to an empty configuration. It asks nothing
// about unsaved changes, so a caller that needs the question must put it first, as
// FileOpenItemClick does.
void TMainForm::FileNewItemClick() {
    StatusPanel0->clear();
    NewDocument(doc_, ProgramFolder(), rootCaption_);
    rebuildTree();
    ObjTreeClick();
    ComboBox29->setCurrentIndex(kPlanModeOff);
    ComboBox29Change();
    Edit3->clear();
    if (CfgMap) {
        // The path is written between beginTextWrite and endTextWrite, and the reload code follows
        // after the text is closed, so a reader that reacts to code 1 finds the path already
        // emptied.
        areas::beginTextWrite(*CfgMap);
        areas::writeText(CfgMap->PlanPath, "");
        areas::endTextWrite(*CfgMap);
        areas::storeCode(CfgMap->ReloadCounter, 1);
    }
    ulmenLoaded_ = LoadedUlmen(doc_);
    showSettings();
    ComboBox20->setCurrentIndex(0);
    ComboBox20Change();
    ComboBox15Change();
    ComboBox26->setCurrentIndex(1);
    ComboBox26Change();
    fillOperatorGrid();
    ShowTypeParams();
    // Taken last: whatever a step above changes in the document belongs to the baseline and does
    // not count as an unsaved change.
    cleanImage_ = currentImage();
}

// Not a pure read: the values of the controls are stored in doc_ first, then the document is
// turned into text. doc_ keeps them even when the user then refuses the replacement.
std::string TMainForm::currentImage() {
    storeSettings();
    return DocumentImage(doc_);
}

// Nothing an installer typed is lost to a misclick: Open asks before it replaces unsaved changes.
bool TMainForm::mayReplaceDocument(const std::string& path) {
    NumberField::commitFocused();
    if (currentImage() == cleanImage_) return true;
    return ShowPrompt(UnsavedChangesQuestion(path), texts_.WarningMsg, PromptIcon::Question, kButtonsYesNo,
                      PromptButton::No) == PromptButton::Yes;
}

// Returns true only when the file was written. After a cancelled choice or a failed save
// cleanImage_ keeps its old value, so the changes still count as unsaved.
bool TMainForm::FileSaveItemClick() {
    const std::string path = chooseFile ? chooseFile(true, ProgramFolder() + "kavox.ini") : std::string();
    if (path.empty()) return false;
    NumberField::commitFocused();
    storeSettings();
    std::string error;
    if (!SaveDocument(doc_, path, ProgramFolder(), &error)) {
        ShowPrompt(error, texts_.ErrorMsg, PromptIcon::Error);
        return false;
    }
    StatusPanel0->setText(q(path));
    cleanImage_ = currentImage();
    return true;
}

// The order matters: read the file into a separate image, ask about unsaved changes, reset through
// FileNewItemClick, load, fill the controls, then publish to the map. Each early return comes
// before the reset and leaves the open document in place.
bool TMainForm::FileOpenItemClick() {
    const std::string path = chooseFile ? chooseFile(false, ProgramFolder() + "kavox.ini") : std::string();
    if (path.empty() || !std::filesystem::exists(path)) return false;
    // A file that is refused is known before anything is read: the open document stays as it is.
    IniFile image;
    std::string error, passwordNote;
    ini::ConfigurationFindings findings;
    if (!ReadDocumentFile(path, image, &error, &findings)) {
        ShowPrompt(error, texts_.ErrorMsg, PromptIcon::Error);
        return false;
    }
    if (!mayReplaceDocument(path)) return false;
    FileNewItemClick();
    ctx_.wait(kOpenPauseMs);
    LoadDocument(doc_, image, path, ProgramFolder(), rootCaption_, ProgramFolder(), &passwordNote);
    // The fields show only values they allow, and Save writes what they show: a stored value
    // outside a field's limits is changed here, and the installer is told once.
    const std::string limitsNote = ChangedValuesNote(KeepWithinFieldLimits(doc_, image));
    StatusPanel0->setText(q(path));
    const std::string planPath = doc_.cfg.value("PARAMS", "PlanPath");
    Edit3->setText(q(planPath));
    const int mode = doc_.cfg.integer("PARAMS", "PlanType");
    ulmenLoaded_ = LoadedUlmen(doc_);
    showSettings();
    // Version 2 selects index 0, "Ulmen-М"; each other value selects index 1, "Ulmen".
    ComboBox20->setCurrentIndex(doc_.cfg.integer("ULMEN", "Version") == 2 ? 0 : 1);
    ComboBox20Change();
    ComboBox15Change();
    // The stored bridge device is the list's only entry, also when it is empty.
    ComboBox19->clear();
    ComboBox19->addItem(q(doc_.cfg.value("LOMARMULMEN", "SerNum")));
    ComboBox19->setCurrentIndex(0);
    if (Edition == kEditionLomarMTv && doc_.cfg.integer("PORT", "Use") == 1) {
        quietly(ComboBox15, [](QComboBox* b) { b->setCurrentIndex(3); });
        doc_.cfg.setInteger("LOMARMTV", "Use", 3);
    }
    if (CfgMap) {
        areas::beginTextWrite(*CfgMap);
        areas::writeText(CfgMap->PlanPath, planPath);
        areas::endTextWrite(*CfgMap);
    }
    ComboBox29->setCurrentIndex(mode);
    ctx_.planInUse = mode == kPlanModePlan;
    Edit3->setVisible(mode == kPlanModePlan);
    syncLabels();
    // Plan mode starts wardmap only when no instance holds the mutex, and sets the flag before the
    // start. With an instance already running, neither the flag nor the process is touched; the
    // reload code below is still stored.
    if (mode != kPlanModePlan) {
        if (CfgMap) areas::storeFlag(CfgMap->Mode, 0);
    } else if (MutexFree(kWardmapInstance)) {
        if (CfgMap) areas::storeFlag(CfgMap->Mode, 1);
        GetProcessLauncher().startDetached(u(QCoreApplication::applicationDirPath()) + "/wardmap", {}, ProgramFolder());
    }
    ComboBox26->setCurrentIndex(doc_.cfg.integer("OPERATORS", "Use") == 1 ? 0 : 1);
    fillOperatorGrid();
    ComboBox26Change();
    ShowTypeParams();
    rebuildTree();
    ObjTree->collapseAll();
    ObjTreeClick();
    ctx_.wait(kOpenPauseMs);
    if (CfgMap) areas::storeCode(CfgMap->ReloadCounter, 2);
    // The baseline is set before the notes are shown, so the document is fully open while up to
    // three prompts appear in turn.
    cleanImage_ = currentImage();
    if (!limitsNote.empty()) ShowPrompt(limitsNote, texts_.WarningMsg, PromptIcon::Warning);
    if (const std::string note = FindingsNote(findings, path); !note.empty())
        ShowPrompt(note, texts_.WarningMsg, PromptIcon::Warning);
    if (!passwordNote.empty()) ShowPrompt(passwordNote, texts_.WarningMsg, PromptIcon::Warning);
    return true;
}

}  // namespace kavox::setup
