// The main window of wardcore and the owner of all of the server's run-time state.
//
// One class, split by subsystem: each banner below names the file that implements the handlers
// and the member group under it. Members are grouped into plain structs per subsystem; every
// field says its unit or meaning. Handlers are wiring: they call plain functions that tests can
// drive without a window.
#pragma once

#include "langtexts.h"

#include <QMainWindow>

#include <string>

namespace kavox::server {

// ==== start-up: mainform_startup.cpp ==========================================================

struct StartupState {
    std::string VersionText;  // release text; ends the window caption and is shown by the About box
};

class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // ==== start-up: mainform_startup.cpp ======================================================
    // Brings the server up; run once by the constructor.
    void FormCreate();
    const StartupState& startup() const { return startup_; }

    // ==== interface texts: mainform_lang.cpp ==================================================
    // Start-up step: writes lang1.ini of the program folder when there is none, then reads it.
    void LangStartStep();
    // Writes the default language file; returns 1. Throws (with the start-up failure text) when
    // the file cannot be written.
    int WriteLangDefaults(const std::string& fileName);
    // Reads the server's texts into LangTexts and applies them; returns 1. Throws (with the
    // start-up failure text; LangTexts then holds the built-in texts) when something exists at
    // fileName that cannot be read.
    int ReadLangFile(const std::string& fileName);
    // Gives the window's controls, found by object name, their captions, hints and grid titles
    // from LangTexts; a control built later is given its text by calling this again.
    void ApplyLangTexts();
    lang::LangTexts LangTexts;  // the server's interface texts, read once at start

private:
    // ==== start-up: mainform_startup.cpp ======================================================
    StartupState startup_;

    // ==== interface texts: mainform_lang.cpp ==================================================
    void ApplyControlText(const lang::ControlText& c);
    [[noreturn]] void FailLangStep(const std::string& reason);
};

}  // namespace kavox::server
