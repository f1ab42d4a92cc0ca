// What the files of wardsetup's main window (mainform*.cpp) share: the string conversions, the
// quiet setter, the form names and the plan modes. Private to setup/ui.
#pragma once

#include <QObject>
#include <QSignalBlocker>
#include <QString>

#include <string>

namespace kavox::setup {

inline QString q(const std::string& s) {
    return QString::fromStdString(s);
}
inline std::string u(const QString& s) {
    return s.toStdString();
}

// Sets a control's value without running its change handler.
template <typename W, typename F>
void quietly(W* w, F&& f) {
    const QSignalBlocker block(w);
    f(w);
}

// Gives an object the name it has in the form, so that its texts can be found by name.
template <typename T>
T* named(T* object, const char* name) {
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

inline constexpr int kPlanModePlan = 0, kPlanModeView = 1, kPlanModeOff = 2;

}  // namespace kavox::setup
