#pragma once

#include "features/chat/domain/LocalAttachment.h"
#include "features/chat/domain/LocalMessage.h"
#include "features/chat/domain/LocalTicket.h"
#include "features/chat/domain/ServerMessage.h"
#include "features/chat/domain/SyncStateData.h"
#include "features/chat/store/ChatChanges.h"
#include "features/chat/store/ChatRowCodec.h"
#include "features/chat/store/ChatSchema.h"
#include "features/chat/store/ChatTable.h"
#include "features/chat/store/FeedFilter.h"
#include "features/chat/store/RowWriter.h"
#include "features/chat/store/SqliteConnection.h"
#include "features/chat/store/TransactionStack.h"
#include "features/chat/store/WriteDurability.h"

#include <optional>
#include <vector>

/// The chat store's operations on the open file, run directly on the database worker. Reached
/// through `ChatDatabase::transaction` and `ChatDatabase::run`, so a caller can group several of
/// them into one job; everything else goes through `ChatDatabase`. Every failure is raised as a
/// `DatabaseError`; writes remember which tables they changed until the worker takes the set.
class ChatStore
{
public:
    /// Opens (creating when missing) the file at `path` and brings its schema to the current
    /// version.
    explicit ChatStore(const QString &path);

    /// What opening did to the schema.
    const SchemaUpgrade &upgrade() const { return _upgrade; }
    /// The raw connection: the worker's health check, schema tests and benchmark baselines. Chat
    /// code goes through the operations below.
    SqliteConnection &connection() { return _connection; }

    /// Runs `fn(*this)` as one unit: a transaction, or a savepoint inside an enclosing one. A
    /// throw rolls back what `fn` wrote and is passed on; only the outermost commit makes the
    /// changes visible to watchers.
    template <typename F> auto transaction(F &&fn) -> decltype(fn(*this))
    {
        _transactions.begin();
        try {
            if constexpr (std::is_void_v<decltype(fn(*this))>) {
                fn(*this);
                _transactions.commit();
            } else {
                auto result = fn(*this);
                _transactions.commit();
                return result;
            }
        } catch (...) {
            _transactions.rollback();
            throw;
        }
    }
    /// Whether a transaction is open.
    bool inTransaction() const { return _transactions.open(); }
    /// How the commits from now on reach the disk (full when opened). The worker sets it before
    /// each job, between transactions.
    void setDurability(WriteDurability durability);
    WriteDurability durability() const { return _durability; }

    /// Greatest `server_seq` of the messages, or none.
    std::optional<qint64> lastServerSeq();
    /// Least `server_seq` of the messages, or none.
    std::optional<qint64> firstServerSeq();
    /// The value stored under `key` in `sync_state`, or none.
    std::optional<QString> getSync(const QString &key);
    /// Stores `value` under `key`, replacing an earlier value.
    void setSync(const QString &key, const QString &value);
    /// Empties all four tables in one transaction.
    void wipe();
    /// Stores a server message: drops the local row with the same client id, then inserts the row
    /// or updates the present columns of the stored one; one transaction.
    void upsertFromServer(const MessagePatch &row);
    /// Attachments whose `message_id` is `messageId`, in row order.
    std::vector<LocalAttachment> attachmentsOf(const QString &messageId);
    /// Moves every attachment of message `from` to message `to`; yields the rows changed.
    int rebindAttachments(const QString &from, const QString &to);
    /// Messages waiting for delivery (`queued` or `failed`), oldest first.
    std::vector<LocalMessage> outgoing();
    /// Whether a message with this id is stored.
    bool hasMessage(const QString &id);
    /// Stores one decoded server message in its own savepoint: its attachments (keeping the
    /// cashier's local copy of a file it uploaded), staged rows dropped, a deleted message without
    /// attachments, and the server's row in place of the local one.
    void saveServerMessage(const ServerMessage &message);
    /// Rows that an earlier run left mid-delivery go back to waiting: `sending` messages become
    /// `queued`, `uploading` attachments `pending`. Yields the messages changed.
    int requeueInterrupted();
    /// Support read up to `upToSeq`: own `delivered` messages up to it become `read`; yields the
    /// rows changed.
    int markOwnRead(qint64 upToSeq);

    /// Every message in feed order: delivered by `server_seq`, then local ones by `created_at`.
    std::vector<LocalMessage> messagesInFeedOrder();
    /// How many of the cashier's messages are still to go out: queued, on their way, or failed.
    int waitingToSendCount();
    /// The last `count` of those, still in feed order: what a chat opened on a long history shows
    /// first.
    std::vector<LocalMessage> newestInFeedOrder(int count);
    /// The newest `count` messages that `filter` passes, in feed order (ties between local rows
    /// by id): the window a feed shows of a long history.
    std::vector<LocalMessage> feedWindow(const FeedFilter &filter, int count);
    /// The stored messages among `ids`, in no particular order.
    std::vector<LocalMessage> messagesWithIds(const QSet<QString> &ids);
    /// The attachments of the messages among `ids`, in row order.
    std::vector<LocalAttachment> attachmentsOfMessages(const QSet<QString> &ids);
    /// Every ticket, latest `last_message_at` first.
    std::vector<LocalTicket> ticketsByLastMessage();
    /// Every attachment, in row order.
    std::vector<LocalAttachment> allAttachments();

    /// The message with this id, or none.
    std::optional<LocalMessage> message(const QString &id);
    /// The attachment with this id, or none.
    std::optional<LocalAttachment> attachment(const QString &id);
    /// The ticket with this id, or none.
    std::optional<LocalTicket> ticket(const QString &id);

    /// Inserts a new row from the present columns; an existing key or a missing required column
    /// fails and writes nothing.
    void insert(const MessagePatch &row);
    void insert(const AttachmentPatch &row);
    void insert(const TicketPatch &row);
    void insert(const SyncStatePatch &row);
    /// Inserts the row, or when its key exists updates only its present columns.
    void upsert(const MessagePatch &row);
    void upsert(const AttachmentPatch &row);
    void upsert(const TicketPatch &row);
    void upsert(const SyncStatePatch &row);
    /// Writes the present columns into the row with key `id`; yields the rows changed (0 or 1).
    int update(const QString &id, const MessagePatch &row);
    int update(const QString &id, const AttachmentPatch &row);
    int update(const QString &id, const TicketPatch &row);
    /// Deletes one row by key; yields the rows deleted.
    int deleteMessage(const QString &id);
    int deleteAttachment(const QString &id);
    int deleteTicket(const QString &id);
    /// Deletes every attachment of a message; with `localOnly`, only those staged here ("local:").
    int deleteAttachmentsOf(const QString &messageId, bool localOnly = false);

    /// What committed writes changed since the last call; clears it.
    ChatChanges takeChanges();
    /// A number that grows with every committed write and every `noteUnstoredChange`: what was
    /// fetched from the server while it had one value may be out of date once it has another.
    quint64 revision() const { return _transactions.revision(); }
    /// The server reported a change to a message that was not stored (it is not here yet): a copy
    /// of that message fetched earlier is out of date.
    void noteUnstoredChange() { _transactions.bump(); }
    /// Counts `tables` as changed, every message with them (used when the file was replaced under
    /// the watchers).
    void markChanged(ChatTables tables);

private:
    /// `rows` rows of `table` changed, not named: any message may differ.
    void changed(ChatTable table, int rows);
    int changedRows(ChatTable table, int rows);
    /// `rows` rows of `table` changed, all of them message `messageId` or its attachments.
    void changedMessage(ChatTable table, int rows, const std::optional<QString> &messageId);
    /// The message an attachment belongs to, or none when it is not stored.
    std::optional<QString> attachmentOwner(const QString &attachmentId);
    /// `upsert` of an attachment row that belonged to `before` (none: not stored) until now.
    void upsertAttachment(const AttachmentPatch &row, const std::optional<QString> &before);
    /// The two steps of `upsertFromServer`, for a caller that is inside a savepoint already.
    void replaceFromServer(const MessagePatch &row);

    SqliteConnection _connection;
    RowWriter _rows;
    SchemaUpgrade _upgrade;
    TransactionStack _transactions;
    WriteDurability _durability = WriteDurability::full;
};
