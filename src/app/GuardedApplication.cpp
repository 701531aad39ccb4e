/*
 * Wraps event delivery in a catch-all: directly called slots run inside it, and queued ones arrive
 * as events themselves.
 */
#include "app/GuardedApplication.h"

#include "core/AppLog.h"
#include "core/Tasks.h"

GuardedApplication::GuardedApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        AppLog::error(QStringLiteral("uncaught"), describeCurrentException());
        return false;
    }
}
