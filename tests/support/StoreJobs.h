/*
 * Lets a test seed, change and inspect the chat database with one-line calls. Each one-shot call
 * wraps a table operation in a lambda for `ChatDatabase::run`, which supplies the `ChatStore`, and
 * the returned future delivers whatever the lambda returns. The watching methods go through
 * `ChatDatabase::watch` instead, pairing a table with the read that produces the value. The
 * wrapper itself holds only a reference to the database, so calls affect one another through the
 * store alone. Steps that must share a single job need their own `run` call, with a helper such as
 * `saveServerRow` inside it.
 */
#pragma once

#include "features/chat/store/AttachmentRows.h"
#include "features/chat/store/ChatDatabase.h"
#include "features/chat/store/MessageRows.h"
#include "features/chat/store/OutboxRows.h"
#include "features/chat/store/SyncStateRows.h"
#include "features/chat/store/TicketRows.h"
#include "support/StoreReads.h"

#include <QFuture>

/// A server message without attachments, stored as the sync stores one (inside a job).
inline void saveServerRow(ChatStore &store, const MessagePatch &row)
{
    ServerMessage message;
    // The patch must carry an id: it is read here without the `present()` check that `deleted`
    // gets.
    message.id = row.id.value();
    // An absent `deleted` counts as false, so only a patch that explicitly holds true stores the
    // message as deleted.
    message.deleted = row.deleted.present() && row.deleted.value();
    message.row = row;
    MessageRows::saveFromServer(store, message);
}

/// One table operation per job, as tests seed and check the store: each call runs the operation
/// of its table module (or a read of `StoreReads`) as one job of `ChatDatabase::run` and answers
/// its future. `jobs(db).insert(row)` stands for
/// `db.run([row](ChatStore &s) { MessageRows::insert(s, row); })`.
class StoreJobs
{
public:
    // Only the reference is kept, so the database must outlive this object.
    explicit StoreJobs(ChatDatabase &database)
        : _db(database)
    {}

    // The patch type picks the table: a `MessagePatch` goes to `MessageRows`, an `AttachmentPatch`
    // to `AttachmentRows`.
    QFuture<void> insert(const MessagePatch &row)
    {
        // The row is captured by value, so the job does not depend on the caller's variable still
        // existing when it runs.
        return _db.run([row](ChatStore &s) { MessageRows::insert(s, row); });
    }
    QFuture<void> insert(const AttachmentPatch &row)
    {
        return _db.run([row](ChatStore &s) { AttachmentRows::insert(s, row); });
    }
    QFuture<void> upsert(const MessagePatch &row)
    {
        return _db.run([row](ChatStore &s) { MessageRows::upsert(s, row); });
    }
    QFuture<void> upsert(const AttachmentPatch &row)
    {
        return _db.run([row](ChatStore &s) { AttachmentRows::upsert(s, row); });
    }
    QFuture<void> upsert(const TicketPatch &row)
    {
        return _db.run([row](ChatStore &s) { TicketRows::upsert(s, row); });
    }
    QFuture<int> update(const QString &id, const MessagePatch &row)
    {
        // The row to change is named by `id`, passed separately from the patch, and the module's
        // int becomes the future's result.
        return _db.run([id, row](ChatStore &s) { return MessageRows::update(s, id, row); });
    }
    QFuture<int> update(const QString &id, const AttachmentPatch &row)
    {
        return _db.run([id, row](ChatStore &s) { return AttachmentRows::update(s, id, row); });
    }
    QFuture<int> deleteMessage(const QString &id)
    {
        return _db.run([id](ChatStore &s) { return MessageRows::remove(s, id); });
    }
    QFuture<int> deleteAttachment(const QString &id)
    {
        return _db.run([id](ChatStore &s) { return AttachmentRows::remove(s, id); });
    }
    QFuture<int> deleteAttachmentsOf(const QString &messageId, bool localOnly = false)
    {
        return _db.run([messageId, localOnly](ChatStore &s) {
            return AttachmentRows::removeOfMessage(s, messageId, localOnly);
        });
    }
    QFuture<int> rebindAttachments(const QString &from, const QString &to)
    {
        // Both ids are plain strings, so swapped arguments would still compile: the old message id
        // comes first, the new one second.
        return _db.run([from, to](ChatStore &s) { return AttachmentRows::rebind(s, from, to); });
    }
    /// A server message without attachments, stored as the sync stores one.
    QFuture<void> upsertFromServer(const MessagePatch &row)
    {
        return _db.run([row](ChatStore &s) { saveServerRow(s, row); });
    }
    QFuture<int> markOwnRead(qint64 upToSeq)
    {
        return _db.run([upToSeq](ChatStore &s) { return MessageRows::markOwnRead(s, upToSeq); });
    }
    QFuture<void> wipe()
    {
        return _db.run([](ChatStore &s) { s.wipe(); });
    }
    QFuture<void> setSync(const QString &key, const QString &value)
    {
        return _db.run([key, value](ChatStore &s) { SyncStateRows::set(s, key, value); });
    }

    QFuture<std::optional<QString>> getSync(const QString &key)
    {
        return _db.run([key](ChatStore &s) { return SyncStateRows::get(s, key); });
    }
    QFuture<std::optional<LocalMessage>> message(const QString &id)
    {
        return _db.run([id](ChatStore &s) { return MessageRows::find(s, id); });
    }
    QFuture<std::optional<LocalAttachment>> attachment(const QString &id)
    {
        return _db.run([id](ChatStore &s) { return AttachmentRows::find(s, id); });
    }
    QFuture<bool> hasMessage(const QString &id)
    {
        return _db.run([id](ChatStore &s) { return MessageRows::contains(s, id); });
    }
    QFuture<std::vector<LocalAttachment>> attachmentsOf(const QString &messageId)
    {
        return _db.run(
            [messageId](ChatStore &s) { return AttachmentRows::ofMessage(s, messageId); });
    }
    QFuture<std::optional<qint64>> lastServerSeq()
    {
        return _db.run([](ChatStore &s) { return MessageRows::lastServerSeq(s); });
    }
    QFuture<std::optional<qint64>> firstServerSeq()
    {
        return _db.run([](ChatStore &s) { return MessageRows::firstServerSeq(s); });
    }
    QFuture<std::vector<LocalMessage>> outgoing()
    {
        return _db.run([](ChatStore &s) { return StoreReads::outgoing(s); });
    }
    QFuture<std::vector<LocalMessage>> messagesInFeedOrder()
    {
        // The order is made in memory after reading the table: rows with `server_seq` 5, none and
        // 3 come back as 3, 5, none.
        return _db.run([](ChatStore &s) { return StoreReads::messagesInFeedOrder(s); });
    }
    QFuture<std::vector<LocalAttachment>> allAttachments()
    {
        return _db.run([](ChatStore &s) { return StoreReads::allAttachments(s); });
    }
    QFuture<std::vector<LocalTicket>> tickets()
    {
        return _db.run([](ChatStore &s) { return TicketRows::byLastMessage(s); });
    }

    /// Every message in feed order, watched.
    WatchedQuery<std::vector<LocalMessage>> watchMessages() const
    {
        // Uses the same read as `messagesInFeedOrder()`, so a watched list and a one-shot one are
        // ordered by the same rule.
        return _db.watch<std::vector<LocalMessage>>(ChatTable::messages,
                                                    &StoreReads::messagesInFeedOrder);
    }
    /// Every attachment in row order, watched.
    WatchedQuery<std::vector<LocalAttachment>> watchAttachments() const
    {
        return _db.watch<std::vector<LocalAttachment>>(ChatTable::attachments,
                                                       &StoreReads::allAttachments);
    }
    WatchedQuery<std::vector<LocalTicket>> watchTickets() const
    {
        return _db.watch<std::vector<LocalTicket>>(ChatTable::tickets, &TicketRows::byLastMessage);
    }
    WatchedQuery<int> watchWaitingToSend() const
    {
        // The number comes from `OutboxRows`, not from the size of `outgoing()`, whose status
        // filter is a separate query in `StoreReads`.
        return _db.watch<int>(ChatTable::messages, &OutboxRows::waitingToSendCount);
    }
    /// The stored quick message list (`sync_state` "quick_messages"), watched.
    WatchedQuery<std::optional<QString>> watchSync() const
    {
        return _db.watch<std::optional<QString>>(ChatTable::syncState, [](ChatStore &s) {
            // The key is fixed, so a value written with `setSync` under another key is never what
            // this watch delivers.
            return SyncStateRows::get(s, QStringLiteral("quick_messages"));
        });
    }

private:
    ChatDatabase &_db;
};

// Returns a temporary meant for a single call. It may be gone before the job runs, because the
// lambdas capture copies of their arguments and never `this`.
inline StoreJobs jobs(ChatDatabase &database)
{
    return StoreJobs(database);
}
