#pragma once

#include "features/chat/sync/ServerSaver.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <nlohmann/json.hpp>

class ChatDatabase;

/// Applies the chat events the push service delivers to the store: new and changed messages,
/// read receipts, tickets, processed attachments. Raises `ServerDataError` for a payload of the
/// wrong shape (logged under "error") and `DatabaseError` for a failed write.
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
    QPointer<ChatDatabase> _database;
    ServerSaver _saver;
};
