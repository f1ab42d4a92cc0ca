// TMainForm: the interface language file. Start-up writes the default file when there is none,
// then reads the server's texts into LangTexts and gives the window's controls their captions and
// hints. Controls built later take their texts from LangTexts.
#include "server/ui/mainform.h"

#include "common/lang/langdefaults.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace kavox::server {

// The path is worked out once, so a file written here is the same one that is then read. An
// existing file is never overwritten, and a failure in either step leaves by the exception of
// FailLangStep.
void TMainForm::LangStartStep() {
    const std::string path = kavox::lang::LangFilePath();
    if (!kavox::lang::LangFileExists(path)) WriteLangDefaults(path);
    ReadLangFile(path);
}

// A language file that cannot be written or read ends the start-up with the start-up failure
// text (the built-in one: the file gave no texts); the reason goes to the standard error.
[[noreturn]] void TMainForm::FailLangStep(const std::string& reason) {
    // The exception carries only MsgStr22, so LangTexts must already hold its texts when this is
    // called.
    std::fprintf(stderr, "wardcore: %s\n", reason.c_str());
    throw std::runtime_error(LangTexts.MsgStr22);
}

int TMainForm::WriteLangDefaults(const std::string& fileName) {
    std::string error;
    if (!kavox::lang::WriteLangDefaults(fileName, &error)) {
        // Nothing has been read yet at this point, so the built-in texts are filled in first to
        // give FailLangStep its MsgStr22.
        lang::FillLangDefaults(LangTexts);
        FailLangStep(error);
    }
    return 1;
}

int TMainForm::ReadLangFile(const std::string& fileName) {
    std::string error;
    if (!lang::ReadLangFile(fileName, LangTexts, &error)) FailLangStep(error);  // LangTexts: built-in
    ApplyLangTexts();
    return 1;
}

// Builds a new list from the current LangTexts on every call, the main form's entries first and
// the comment menu's after them.
std::vector<lang::ControlText> TMainForm::LangControlTexts() const {
    auto texts = lang::MainFormControlTexts(LangTexts);
    for (auto& c : lang::CommentMenuControlTexts(LangTexts))
        texts.push_back(std::move(c));
    return texts;
}

void TMainForm::ApplyLangTexts() {
    // Controls not built yet take their texts when they are (ApplyLangTextsTo).
    for (const auto& c : LangControlTexts())
        ApplyControlText(c);
}

// For controls built after the start-up pass. One name may have several entries, such as a caption
// and a hint, so the inner loop runs to the end of the list. A name with no entry, or with no such
// control in the window, is noted as a fault.
void TMainForm::ApplyLangTextsTo(const std::vector<std::string>& controls) {
    for (const std::string& name : controls) {
        bool found = false;
        for (const auto& c : LangControlTexts())
            if (c.control == name) found = ApplyControlText(c);
        if (!found) NoteLangTextFault(name);
    }
}

// Only reports and sets no text. The form's own name is left out because findChild searches the
// children, not the form itself.
void TMainForm::CheckLangControls() {
    for (const auto& c : LangControlTexts())
        if (c.control != lang::kMainFormName && !findChild<QObject*>(QString::fromStdString(c.control)))
            NoteLangTextFault(c.control);
}

// The object name is what lets ApplyControlText find the item later, even though it stays hidden
// and disabled.
QAction* TMainForm::AddTextOnlyItem(QMenu* menu, const char* name, const char* caption) {
    QAction* item = menu->addAction(QString::fromUtf8(caption));
    item->setObjectName(name);
    item->setVisible(false);
    item->setEnabled(false);
    return item;
}

// LangTextFaults doubles as the record of what was already reported, so each name is printed once.
void TMainForm::NoteLangTextFault(const std::string& control) {
    if (std::find(LangTextFaults.begin(), LangTextFaults.end(), control) != LangTextFaults.end()) return;
    std::fprintf(stderr, "wardcore: no control %s for its interface text\n", control.c_str());
    LangTextFaults.push_back(control);
}

// The result tells whether the control exists, not whether a text was set: a hint for a table view
// changes nothing and still gives true.
bool TMainForm::ApplyControlText(const lang::ControlText& c) {
    using Kind = lang::ControlText::Kind;
    const QString text = QString::fromStdString(c.text);
    if (c.control == lang::kMainFormName) {
        if (c.kind == Kind::Caption) setWindowTitle(text);
        return true;
    }
    QObject* o = findChild<QObject*>(QString::fromStdString(c.control));
    if (!o) return false;
    // Tested before the general widget case below, which would drop column entries.
    if (auto* view = qobject_cast<QTableView*>(o)) {
        if (c.kind == Kind::ColumnHidden) {
            // Columns are only ever hidden here, never shown again.
            view->setColumnHidden(c.column, true);
        } else if (c.kind == Kind::ColumnTitle && view->model() && c.column < view->model()->columnCount()) {
            // With 5 columns, an entry for column 5 is skipped.
            view->model()->setHeaderData(c.column, Qt::Horizontal, text);
        }
        return true;
    }
    const bool hint = c.kind == Kind::Hint;
    if (auto* a = qobject_cast<QAction*>(o)) {
        if (hint) {
            a->setToolTip(text);
            a->setStatusTip(text);
        } else {
            a->setText(text);
        }
    } else if (auto* m = qobject_cast<QMenu*>(o)) {
        if (hint) {
            m->setToolTip(text);
            // A menu's entry in its parent is a separate action, so the hint is set there too.
            m->menuAction()->setToolTip(text);
            m->menuAction()->setStatusTip(text);
        } else {
            m->setTitle(text);
        }
    } else if (auto* g = qobject_cast<QGroupBox*>(o)) {
        if (hint)
            g->setToolTip(text);
        else
            g->setTitle(text);
    } else if (auto* l = qobject_cast<QLabel*>(o)) {
        if (hint)
            l->setToolTip(text);
        else
            l->setText(text);
    } else if (auto* b = qobject_cast<QAbstractButton*>(o)) {
        if (hint) {
            b->setToolTip(text);
            b->setStatusTip(text);
        } else {
            b->setText(text);
        }
    } else if (auto* w = qobject_cast<QWidget*>(o)) {
        // A plain QWidget has no caption to set, so only a hint takes effect.
        if (hint) w->setToolTip(text);
    }
    return true;
}

}  // namespace kavox::server
