#pragma once

#include <QCoroTask>
#include <QString>

/// Starts a coroutine nobody awaits. Whatever it throws is logged with tag "uncaught" and stops
/// there: no exception may reach Qt's event loop.
void startDetached(QCoro::Task<> task, QString what = {});

/// The text of the exception currently being handled, for log lines.
QString describeCurrentException();
