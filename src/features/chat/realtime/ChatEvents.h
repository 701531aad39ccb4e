#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <nlohmann/json.hpp>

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
    using Json = nlohmann::ordered_json;

    /// The database must outlive the object.
    explicit ChatEvents(ChatDatabase &database, QObject *parent = nullptr);

    /// Applies one pushed event ("MessageCreated", "MessageUpdated", "MessageRead",
    /// "TicketCreated", "TicketStatusChanged", "AttachmentReady"); other names do nothing.
    QCoro::Task<> apply(QString name, Json payload);

private:
    /// An event's writes inside one transaction; answers the failure that ended them, so that
    /// what was written before it commits.
    using Work = std::function<std::exception_ptr(ChatStore &)>;

    QCoro::Task<> copyFromServer(Work work);

    QPointer<ChatDatabase> _database;
};
