/*
 * Ties a message feed to one ticket and runs the request that refreshes it. Choosing a ticket
 * points the feed at the store and then starts the request, whose result is not handed back here:
 * the coroutine only keeps the loading and failure flags.
 */
#include "features/chat/presentation/panel/TicketThreadController.h"

#include "core/AppContainer.h"
#include "core/AppLog.h"
#include "core/Tasks.h"
#include "features/chat/ChatRepository.h"
#include "features/chat/presentation/feed/MessageFeedModel.h"
#include "features/chat/store/ChatDatabase.h"

#include <QPointer>
#include <stdexcept>

TicketThreadController::TicketThreadController(QObject *parent)
    : QObject(parent)
    , _feed(new MessageFeedModel(this))
{
    // A closed ticket's page shows that ticket's messages alone.
    _feed->setIncludeUnticketed(false);
}

void TicketThreadController::setTicketId(const QString &id)
{
    // Setting the same id again does not repeat the request; that takes a call to load.
    if (id == _ticketId)
        return;
    _ticketId = id;
    emit ticketIdChanged();
    _feed->setTicketId(id);
    if (AppContainer *container = AppContainer::instance())
        _feed->setSource(&container->get<ChatDatabase>());
    load();
}

void TicketThreadController::load()
{
    if (_ticketId.isEmpty())
        return;
    startDetached(run(_ticketId), QStringLiteral("ticket thread"));
}

void TicketThreadController::scrolled(double distanceToOldestEnd)
{
    // The whole thread comes with its one request: only the window over the store grows.
    if (distanceToOldestEnd < MessageFeedModel::olderPageMargin)
        _feed->showOlder();
}

// The id is taken by value so that the coroutine owns its copy while suspended, even if the
// controller's ticket changes.
QCoro::Task<> TicketThreadController::run(QString ticketId)
{
    QPointer<TicketThreadController> self(this);
    _loading = true;
    _failed = false;
    emit flagsChanged();
    bool failed = false;
    try {
        co_await AppContainer::current().get<ChatRepository>().loadTicket(ticketId);
    } catch (...) {
        AppLog::warn(QStringLiteral("ui"), QStringLiteral("Переписка обращения не загружена: ") +
                                               describeCurrentException());
        failed = true;
    }
    // The controller may have been destroyed during the await, so the outcome is kept in a local
    // and members are touched only after this check.
    if (!self)
        co_return;
    self->_failed = failed;
    self->_loading = false;
    emit self->flagsChanged();
}
