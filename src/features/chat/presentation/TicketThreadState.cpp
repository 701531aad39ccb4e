/*
 * Runs a ticket's message request as a detached coroutine and keeps the flags that describe it.
 * Changing the id starts a load, and a failure ends as a log line and a raised flag.
 */
#include "features/chat/presentation/TicketThreadState.h"

#include "core/AppContainer.h"
#include "core/AppLog.h"
#include "core/Tasks.h"
#include "features/chat/ChatRepository.h"

#include <QPointer>
#include <stdexcept>

TicketThreadState::TicketThreadState(QObject *parent)
    : QObject(parent)
{}

void TicketThreadState::setTicketId(const QString &id)
{
    if (id == _ticketId)
        return;
    _ticketId = id;
    emit ticketIdChanged();
    load();
}

void TicketThreadState::load()
{
    if (_ticketId.isEmpty())
        return;
    startDetached(run(_ticketId), QStringLiteral("ticket thread"));
}

QCoro::Task<> TicketThreadState::run(QString ticketId)
{
    // Checked after the await, because this object may be destroyed while the request runs.
    QPointer<TicketThreadState> self(this);
    _loading = true;
    _failed = false;
    emit flagsChanged();
    // Held in the coroutine frame, so the catch block needs no member of an object that may be
    // gone.
    bool failed = false;
    try {
        co_await AppContainer::current().get<ChatRepository>().loadTicket(ticketId);
    } catch (...) {
        AppLog::warn(QStringLiteral("ui"), QStringLiteral("Переписка обращения не загружена: ") +
                                               describeCurrentException());
        failed = true;
    }
    if (!self)
        co_return;
    self->_failed = failed;
    self->_loading = false;
    emit self->flagsChanged();
}
