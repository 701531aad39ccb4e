#include "platform/AgentStatus.h"

#include <QCoroProcess>
#include <QProcess>

namespace agent {

// The agent installs itself as the systemd unit "meshagent.service".
QCoro::Task<QString> meshAgentStatus()
{
    QProcess process;
    process.setProgram(QStringLiteral("systemctl"));
    process.setArguments({QStringLiteral("show"), QStringLiteral("meshagent.service"),
                          QStringLiteral("--property=LoadState,ActiveState")});
    auto probe = qCoro(process);
    const bool started = co_await probe.start();
    if (!started)
        co_return unknown;
    const bool finished = co_await probe.waitForFinished(std::chrono::seconds(10));
    if (!finished || process.exitStatus() != QProcess::NormalExit)
        co_return unknown;
    const QString output = QString::fromLocal8Bit(process.readAllStandardOutput());
    // Without a running systemd the tool answers nothing and fails: that says nothing of the agent.
    if (process.exitCode() != 0 && output.trimmed().isEmpty())
        co_return unknown;
    co_return statusFromSystemdUnit(output);
}

} // namespace agent
