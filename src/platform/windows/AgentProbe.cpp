/*
 * Runs the service control tool as a coroutine and lets its printed text decide the agent's
 * status; a tool that does not start, or does not finish within ten seconds, gives unknown.
 */
#include "platform/AgentStatus.h"

#include <QCoroProcess>
#include <QProcess>

namespace agent {

QCoro::Task<QString> meshAgentStatus()
{
    QProcess process;
    process.setProgram(QStringLiteral("sc"));
    process.setArguments({QStringLiteral("query"), QStringLiteral("Mesh Agent")});
    auto probe = qCoro(process);
    const bool started = co_await probe.start();
    if (!started)
        co_return unknown;
    const bool finished = co_await probe.waitForFinished(std::chrono::seconds(10));
    if (!finished)
        co_return unknown;
    // The exit code is not tested, because sc also reports an error for a service that is not
    // installed.
    co_return statusFromServiceQuery(QString::fromLocal8Bit(process.readAllStandardOutput()));
}

} // namespace agent
