// The event dispatcher of the server's main thread.
//
// Qt's GLib-based dispatcher keeps its socket notifiers in lists it walks on every change; with a
// thousand client connections that bookkeeping costs more than serving them. The server runs
// Qt's own UNIX dispatcher instead, which has to be chosen before the application object exists.
#pragma once

#include <string>

namespace kavox::integration {

// Chooses Qt's UNIX event dispatcher (no GLib) for the application object created after this
// call, and for every thread started by this process, child processes included.
void UseServerEventDispatcher();

// Class name of the event dispatcher of the calling thread ("" when it has none yet).
std::string EventDispatcherName();

}  // namespace kavox::integration
