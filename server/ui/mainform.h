// The main window of wardcore and the owner of all of the server's run-time state.
//
// One class, split by subsystem: each banner below names the file that implements the handlers
// and the member group under it. Members are grouped into plain structs per subsystem; every
// field says its unit or meaning. Handlers are wiring: they call plain functions that tests can
// drive without a window.
#pragma once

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

private:
    // ==== start-up: mainform_startup.cpp ======================================================
    StartupState startup_;
};

}  // namespace kavox::server
