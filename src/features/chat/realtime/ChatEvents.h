#pragma once

#include "features/chat/api/PushedEvent.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>

class ChatDatabase;
class ChatStore;

/// Applies the chat events the push service delivers to the store: new and changed messages,
/// read receipts, tickets, processed attachments. Each event is one job on the database worker,
/// written as a copy of what the server holds (`WriteDurability::serverCopy`). Raises
/// `ServerDataError` for a payload of the wrong shape (logged under "error") and `DatabaseError`
/// for a failed write.
class ChatEvents : public QObject
{
    Q_OBJECT

public:
    /// The database must outlive the object.
    explicit ChatEvents(ChatDatabase &database, QObject *parent = nullptr);

    /// Applies one pushed event; the events of the session (typing, settings, unpairing) and the
    /// ignored ones leave the store alone.
    QCoro::Task<> apply(Pushed::Event event);

    /// An event's writes inside one transaction; answers the failure that ended them, so that
    /// what was written before it commits.
    using Work = std::function<std::exception_ptr(ChatStore &)>;

private:
    QCoro::Task<> copyFromServer(Work work);

    QPointer<ChatDatabase> _database;
};
