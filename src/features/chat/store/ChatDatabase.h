#pragma once

#include "features/chat/store/ChangeWatch.h"
#include "features/chat/store/ChatStore.h"
#include "features/chat/store/DatabaseWorker.h"
#include "features/chat/store/WatchedQuery.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

/// The local chat store: the one way into "kestrava_chat.sqlite". Every operation is posted to
/// the database worker in call order and answered with a QFuture to co_await; failures arrive as
/// `DatabaseError` (or whatever a caller's own function threw). Creating it does not touch the
/// disk: the file is opened, created or upgraded by the first statement.
class ChatDatabase : public QObject
{
    Q_OBJECT

public:
    /// The store in the user's Documents folder.
    explicit ChatDatabase(QObject *parent = nullptr);
    /// The store in the file at `path` (tests, benchmarks).
    explicit ChatDatabase(const QString &path, QObject *parent = nullptr);
    /// Finishes every statement already issued, then closes the file.
    ~ChatDatabase() override;

    /// Runs `fn(ChatStore &)` on the worker as one job inside one transaction (a savepoint per
    /// nested `ChatStore::transaction`); watchers see all of it or none. Yields what `fn` returns.
    /// Its commit is on the disk before the answer unless `durability` says it copies the server.
    template <typename F> auto transaction(F fn, WriteDurability durability = WriteDurability::full)
    {
        return run([fn = std::move(fn)](ChatStore &store) mutable { return store.transaction(fn); },
                   durability);
    }

    /// Runs `fn(ChatStore &)` on the worker as one job, without an enclosing transaction.
    template <typename F>
    auto run(F fn, WriteDurability durability = WriteDurability::full)
        -> QFuture<std::invoke_result_t<F &, ChatStore &>>
    {
        using R = std::invoke_result_t<F &, ChatStore &>;
        auto promise = std::make_shared<QPromise<R>>();
        auto future = promise->future();
        promise->start();
        _worker->post({[promise, fn = std::move(fn)](ChatStore &store) mutable {
                           if constexpr (std::is_void_v<R>) {
                               fn(store);
                           } else {
                               promise->addResult(fn(store));
                           }
                           promise->finish();
                       },
                       [promise](std::exception_ptr error) {
                           promise->setException(error);
                           promise->finish();
                       },
                       durability});
        return future;
    }

    /// Greatest `server_seq` stored, or none.
    QFuture<std::optional<qint64>> lastServerSeq();
    /// Least `server_seq` stored, or none.
    QFuture<std::optional<qint64>> firstServerSeq();
    /// The `sync_state` value under `key`, or none.
    QFuture<std::optional<QString>> getSync(const QString &key);
    /// Stores `value` under `key`, replacing an earlier one.
    QFuture<void> setSync(const QString &key, const QString &value);
    /// Empties all four tables in one transaction.
    QFuture<void> wipe();
    /// Stores a server message in one transaction, replacing the local row with its client id.
    QFuture<void> upsertFromServer(const MessagePatch &row);
    /// Attachments of one message, in row order.
    QFuture<std::vector<LocalAttachment>> attachmentsOf(const QString &messageId);
    /// Moves the attachments of message `from` to message `to`; yields the rows changed.
    QFuture<int> rebindAttachments(const QString &from, const QString &to);
    /// Messages waiting for delivery (`queued`, `failed`), oldest first.
    QFuture<std::vector<LocalMessage>> outgoing();
    /// Whether a message with this id is stored.
    QFuture<bool> hasMessage(const QString &id);
    /// Own `delivered` messages up to `upToSeq` become `read`; yields the rows changed.
    QFuture<int> markOwnRead(qint64 upToSeq);

    /// The message with this id, or none.
    QFuture<std::optional<LocalMessage>> message(const QString &id);
    /// The attachment with this id, or none.
    QFuture<std::optional<LocalAttachment>> attachment(const QString &id);

    /// Inserts a new row from its present columns; an existing key fails.
    QFuture<void> insert(const MessagePatch &row);
    QFuture<void> insert(const AttachmentPatch &row);
    QFuture<void> insert(const TicketPatch &row);
    /// Inserts the row, or updates the present columns of the stored row with its key.
    QFuture<void> upsert(const MessagePatch &row);
    QFuture<void> upsert(const AttachmentPatch &row);
    QFuture<void> upsert(const TicketPatch &row);
    /// Writes the present columns into the row with key `id`; yields the rows changed.
    QFuture<int> update(const QString &id, const MessagePatch &row);
    QFuture<int> update(const QString &id, const AttachmentPatch &row);
    QFuture<int> update(const QString &id, const TicketPatch &row);
    /// Deletes one row by id; yields the rows deleted.
    QFuture<int> deleteMessage(const QString &id);
    QFuture<int> deleteAttachment(const QString &id);
    /// Deletes a message's attachments (with `localOnly`, only those staged here).
    QFuture<int> deleteAttachmentsOf(const QString &messageId, bool localOnly = false);

    /// Every message in feed order, watched.
    WatchedQuery<std::vector<LocalMessage>> watchMessages() const;
    /// How many messages wait to be sent, watched.
    WatchedQuery<int> watchWaitingToSend() const;
    /// The newest `count` messages in feed order, read once.
    QFuture<std::vector<LocalMessage>> newestMessages(int count);
    /// Every ticket, latest activity first, watched.
    WatchedQuery<std::vector<LocalTicket>> watchTickets() const;
    /// Every attachment in row order, watched.
    WatchedQuery<std::vector<LocalAttachment>> watchAttachments() const;
    /// The stored quick message list (`sync_state` "quick_messages"), watched.
    WatchedQuery<std::optional<QString>> watchSync() const;
    /// Any other query, watched: it runs again after every committed write to one of `tables`.
    template <typename T>
    WatchedQuery<T> watch(ChatTables tables, std::function<T(ChatStore &)> query) const
    {
        return WatchedQuery<T>(_worker, tables, std::move(query));
    }
    /// What each committed write to one of `tables` changed (`ChatChanges::everything()` first
    /// when `from` says so), on the thread of `context`, for as long as the returned subscription
    /// lives.
    [[nodiscard]] WatchSubscription
    watchChanges(ChatTables tables, QObject *context, ChangeWatch::OnChanges onChanges,
                 ChangeWatch::OnError onError = {},
                 ChangeWatch::From from = ChangeWatch::From::everything) const
    {
        auto watch = std::make_shared<ChangeWatch>(tables, context, std::move(onChanges),
                                                   std::move(onError), from);
        _worker->addWatch(watch);
        return WatchSubscription(std::move(watch));
    }

private:
    std::shared_ptr<DatabaseWorker> _worker;
};
