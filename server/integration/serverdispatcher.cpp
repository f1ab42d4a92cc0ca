/*
 * Selects the dispatcher through the process environment, replacing any inherited QT_NO_GLIB
 * value, and reads back the one actually in use.
 */
#include "server/integration/serverdispatcher.h"

#include <QAbstractEventDispatcher>
#include <QMetaObject>

#include <cstdlib>

namespace kavox::integration {

void UseServerEventDispatcher() { ::setenv("QT_NO_GLIB", "1", 1); }

std::string EventDispatcherName() {
    const QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
    return d ? d->metaObject()->className() : "";
}

}  // namespace kavox::integration
