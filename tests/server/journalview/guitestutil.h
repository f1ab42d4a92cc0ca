// The widget tests' application object and event pump.
#pragma once

#include <QApplication>

#include <cstdlib>

namespace journalviewtest {

inline QApplication& app() {
    static int argc = 1;
    static char arg0[] = "journalview_gui_test";
    static char* argv[] = {arg0, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);  // a caller's choice is kept
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

inline void pump() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

}  // namespace journalviewtest
