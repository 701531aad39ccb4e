#pragma once

#include <QCoroTask>
#include <QString>

/// Whether the remote-support agent runs. Always one of "работает", "остановлен", "не установлен"
/// (also for a service that is starting or stopping) and "не удалось проверить".
namespace agent {

inline const QString running = QStringLiteral("работает");
inline const QString stopped = QStringLiteral("остановлен");
inline const QString missing = QStringLiteral("не установлен");
inline const QString unknown = QStringLiteral("не удалось проверить");

/// The answer for the output of `sc query "Mesh Agent"`.
QString statusFromServiceQuery(const QString &output);
/// The answer for `systemctl show --property=LoadState,ActiveState` of the agent's unit.
QString statusFromSystemdUnit(const QString &output);

/// Asks the system, in a child process waited for without blocking. Never throws.
QCoro::Task<QString> meshAgentStatus();

} // namespace agent
