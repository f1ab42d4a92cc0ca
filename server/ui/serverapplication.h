// The application object of wardcore.
#pragma once

#include <QApplication>

#include "server/integration/serverdispatcher.h"

#include <exception>
#include <utility>

namespace kavox::server {

// An exception thrown inside an event handler cannot cross Qt's event loop: it is kept, the loop
// is asked to end, and execOrRethrow() raises it again in the caller, where the entry shows it.
// The main thread runs Qt's own UNIX event dispatcher (see serverdispatcher.h).
class ServerApplication : public QApplication {
public:
    ServerApplication(int& argc, char** argv)
        : QApplication((integration::UseServerEventDispatcher(), argc), argv) {}

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            if (!pending_) pending_ = std::current_exception();
            exit(0);
            return false;
        }
    }

    // Runs the event loop until the application quits; then raises the kept exception, if any.
    void execOrRethrow() {
        exec();
        if (pending_) std::rethrow_exception(std::exchange(pending_, nullptr));
    }

private:
    std::exception_ptr pending_;
};

}  // namespace kavox::server
