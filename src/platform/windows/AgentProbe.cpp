#include "platform/AgentStatus.h"

#include "platform/windows/win32/ScQuery.h"

#include <QCoroFuture>
#include <QtConcurrent>

namespace agent {

QCoro::Task<QString> meshAgentStatus()
{
    // System32's own sc.exe by its full path, never one found on the search path; it blocks, so
    // it runs on a worker.
    const std::optional<std::string> output =
        co_await QtConcurrent::run([] { return kestrava::win32::runScQuery(L"Mesh Agent"); });
    if (!output)
        co_return unknown;
    co_return statusFromServiceQuery(
        QString::fromLocal8Bit(output->data(), qsizetype(output->size())));
}

} // namespace agent
