// The widget tests' application object and event pump.
#pragma once

#include <QApplication>

namespace journalviewtest {

inline QApplication& app() {
    static int argc = 1;
    static char arg0[] = "journalview_gui_test";
    static char* argv[] = {arg0, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

inline void pump() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

}  // namespace journalviewtest
