#include "features/chat/store/ChatDatabase.h"

ChatDatabase::ChatDatabase(QObject *parent)
    : QObject(parent)
    , _worker(std::make_shared<DatabaseWorker>(std::nullopt, this))
{
    _worker->start();
}

ChatDatabase::ChatDatabase(const QString &path, QObject *parent)
    : QObject(parent)
    , _worker(std::make_shared<DatabaseWorker>(path, this))
{
    _worker->start();
}

ChatDatabase::~ChatDatabase()
{
    // The worker posts to this object until it stops, so it has to stop first.
    _worker.reset();
}

QFuture<std::optional<qint64>> ChatDatabase::lastServerSeq()
{
    return run([](ChatStore &s) { return s.lastServerSeq(); });
}

QFuture<std::optional<qint64>> ChatDatabase::firstServerSeq()
{
    return run([](ChatStore &s) { return s.firstServerSeq(); });
}

QFuture<std::optional<QString>> ChatDatabase::getSync(const QString &key)
{
    return run([key](ChatStore &s) { return s.getSync(key); });
}

QFuture<void> ChatDatabase::setSync(const QString &key, const QString &value)
{
    return run([key, value](ChatStore &s) { s.setSync(key, value); });
}

QFuture<void> ChatDatabase::wipe()
{
    return run([](ChatStore &s) { s.wipe(); });
}

QFuture<void> ChatDatabase::upsertFromServer(const MessagePatch &row)
{
    return run([row](ChatStore &s) { s.upsertFromServer(row); });
}

QFuture<std::vector<LocalAttachment>> ChatDatabase::attachmentsOf(const QString &messageId)
{
    return run([messageId](ChatStore &s) { return s.attachmentsOf(messageId); });
}

QFuture<int> ChatDatabase::rebindAttachments(const QString &from, const QString &to)
{
    return run([from, to](ChatStore &s) { return s.rebindAttachments(from, to); });
}

QFuture<std::vector<LocalMessage>> ChatDatabase::outgoing()
{
    return run([](ChatStore &s) { return s.outgoing(); });
}

QFuture<bool> ChatDatabase::hasMessage(const QString &id)
{
    return run([id](ChatStore &s) { return s.hasMessage(id); });
}

QFuture<int> ChatDatabase::markOwnRead(qint64 upToSeq)
{
    return run([upToSeq](ChatStore &s) { return s.markOwnRead(upToSeq); });
}

QFuture<std::optional<LocalMessage>> ChatDatabase::message(const QString &id)
{
    return run([id](ChatStore &s) { return s.message(id); });
}

QFuture<std::optional<LocalAttachment>> ChatDatabase::attachment(const QString &id)
{
    return run([id](ChatStore &s) { return s.attachment(id); });
}

QFuture<void> ChatDatabase::insert(const MessagePatch &row)
{
    return run([row](ChatStore &s) { s.insert(row); });
}

QFuture<void> ChatDatabase::insert(const AttachmentPatch &row)
{
    return run([row](ChatStore &s) { s.insert(row); });
}

QFuture<void> ChatDatabase::insert(const TicketPatch &row)
{
    return run([row](ChatStore &s) { s.insert(row); });
}

QFuture<void> ChatDatabase::upsert(const MessagePatch &row)
{
    return run([row](ChatStore &s) { s.upsert(row); });
}

QFuture<void> ChatDatabase::upsert(const AttachmentPatch &row)
{
    return run([row](ChatStore &s) { s.upsert(row); });
}

QFuture<void> ChatDatabase::upsert(const TicketPatch &row)
{
    return run([row](ChatStore &s) { s.upsert(row); });
}

QFuture<int> ChatDatabase::update(const QString &id, const MessagePatch &row)
{
    return run([id, row](ChatStore &s) { return s.update(id, row); });
}

QFuture<int> ChatDatabase::update(const QString &id, const AttachmentPatch &row)
{
    return run([id, row](ChatStore &s) { return s.update(id, row); });
}

QFuture<int> ChatDatabase::update(const QString &id, const TicketPatch &row)
{
    return run([id, row](ChatStore &s) { return s.update(id, row); });
}

QFuture<int> ChatDatabase::deleteMessage(const QString &id)
{
    return run([id](ChatStore &s) { return s.deleteMessage(id); });
}

QFuture<int> ChatDatabase::deleteAttachment(const QString &id)
{
    return run([id](ChatStore &s) { return s.deleteAttachment(id); });
}

QFuture<int> ChatDatabase::deleteAttachmentsOf(const QString &messageId, bool localOnly)
{
    return run([messageId, localOnly](ChatStore &s) {
        return s.deleteAttachmentsOf(messageId, localOnly);
    });
}

QFuture<std::vector<LocalMessage>> ChatDatabase::newestMessages(int count)
{
    return run([count](ChatStore &s) { return s.newestInFeedOrder(count); });
}

WatchedQuery<std::vector<LocalMessage>> ChatDatabase::watchMessages() const
{
    return watch<std::vector<LocalMessage>>(ChatTable::messages,
                                            [](ChatStore &s) { return s.messagesInFeedOrder(); });
}

WatchedQuery<int> ChatDatabase::watchWaitingToSend() const
{
    return watch<int>(ChatTable::messages, [](ChatStore &s) { return s.waitingToSendCount(); });
}

WatchedQuery<std::vector<LocalTicket>> ChatDatabase::watchTickets() const
{
    return watch<std::vector<LocalTicket>>(ChatTable::tickets,
                                           [](ChatStore &s) { return s.ticketsByLastMessage(); });
}

WatchedQuery<std::vector<LocalAttachment>> ChatDatabase::watchAttachments() const
{
    return watch<std::vector<LocalAttachment>>(ChatTable::attachments,
                                               [](ChatStore &s) { return s.allAttachments(); });
}

WatchedQuery<std::optional<QString>> ChatDatabase::watchSync() const
{
    return watch<std::optional<QString>>(ChatTable::syncState, [](ChatStore &s) {
        return s.getSync(QStringLiteral("quick_messages"));
    });
}
